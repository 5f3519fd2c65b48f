#!/usr/bin/env bash
# Tags pages in UTF-8 (declared and not), Windows-1252 and KOI8-R with a French title, keywords
# and a description that holds curly quotes, a euro sign and a character Windows-1252 lacks, then
# lets a real browser read each tagged page: it must read the three texts as they were typed.
# Usage: browser-read.sh TAG-PAGE
set -euo pipefail
export LC_ALL=C

tag_page=$1
if ! command -v chromium >/dev/null; then
    echo "SKIPPED: chromium is not installed (scripts/setup.sh installs it)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The browser keeps its profile, caches and scratch files here, not in the user's home.
mkdir "$work/home" "$work/tmp"
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache"
sandbox=()
# Its sandbox refuses to run as root, and needs user namespaces, which containers and chroots
# may not give; the pages it reads here are our own.
{ [ "$(id -u)" -eq 0 ] || ! unshare --user true 2>/dev/null; } && sandbox=(--no-sandbox)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# As the window hands them over: Windows-1252 bytes, a reference for what it cannot hold.
title=$'Cr\xe8me br\xfbl\xe9e'
keywords=$'caf\xe9,cr\xe8me'
description=$'\xdcber \x93alles\x94 na\xefve \x80 &#20013;'
# What the browser must read, in the UTF-8 it prints.
expected=(
    '<title>Crème brûlée</title>'
    '<meta name="keywords" content="café,crème">'
    '<meta name="description" content="Über “alles” naïve € 中">'
)

# read_tagged NAME ENCODING HEAD TEXT: a page in ENCODING with HEAD and a paragraph of TEXT
# (given here in UTF-8), tagged, then read by the browser. The paragraph must read as before
# too: the page as a whole is still in one encoding.
read_tagged() {
    local page="$work/$1.html"
    {
        printf '<html>\r\n<head>%s<title>Old</title></head>\r\n<body>\r\n<p>' "$3"
        printf '%s' "$4" | iconv -f UTF-8 -t "$2"
        printf '</p>\r\n</body></html>\r\n'
    } >"$page"
    "$tag_page" "$page" "$title" "$keywords" "$description" || fail "$1: the page was not tagged"
    timeout 90 chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
        --disable-background-networking --user-data-dir="$work/profile-$1" \
        --dump-dom "file://$page" >"$work/$1.dom" 2>"$work/$1.log" ||
        fail "$1: the browser did not read the page: $(tail -n 20 "$work/$1.log")"
    for text in "${expected[@]}" "<p>$4</p>"; do
        grep -qF "$text" "$work/$1.dom" ||
            fail "$1: the browser did not read $text; it read: $(cat "$work/$1.dom")"
    done
    echo "$1: read as typed"
}

french='Un café au lait, une crème brûlée et l’addition : 12 €, s’il vous plaît.'
read_tagged utf-8 UTF-8 '<meta charset="utf-8">' "$french"
read_tagged utf-8-undeclared UTF-8 '' "$french"
read_tagged windows-1252 WINDOWS-1252 \
    '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">' "$french"
read_tagged koi8-r KOI8-R '<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">' \
    'Привет, мир! Это страница на русском языке, и браузер читает её так, как она написана.'
