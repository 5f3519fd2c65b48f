#!/usr/bin/env bash
# Tags pages in UTF-8 (declared, undeclared and with a byte order mark), Windows-1252, KOI8-R,
# windows-1251 and Shift_JIS, their lines ending in CR LF, with a French title that holds a
# "</title>", keywords with quotes, and a description with quotes, curly quotes, a euro sign and
# a character Windows-1252 lacks; then tags each a second time. After each tagging a real browser
# (headless Chromium) and a strict HTML5 parser (html5lib, which decodes by the WHATWG rules from
# the bytes and never guesses) read the page: both must read the three texts as they were typed,
# and the body's text as it was written.
# Usage: browser-read.sh TAG-PAGE
set -euo pipefail
export LC_ALL=C

tag_page=$1
read_page="$(dirname "$0")/read-page.py"
if ! command -v chromium >/dev/null; then
    echo "SKIPPED: chromium is not installed (scripts/setup.sh installs it)"
    exit 77
fi
/usr/bin/python3 -c 'import html5lib' 2>/dev/null || {
    echo "SKIPPED: python3-html5lib is not installed (scripts/setup.sh installs it)"
    exit 77
}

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

# As the window hands them over: Windows-1252 bytes, a reference for what it cannot hold; and a
# reference typed as such.
title=$'Cr\xe8me br\xfbl\xe9e</title><b>"ou pas"'
keywords=$'caf\xe9,"cr\xe8me",pasta'
description=$'Family-run "trattoria" since 1952: \xdcber \x93alles\x94 na\xefve \x80 &#20013;'
description+=' &eacute;'
# What the readers must read, in UTF-8.
typed_title='Crème brûlée</title><b>"ou pas"'
typed_keywords='café,"crème",pasta'
typed_description='Family-run "trattoria" since 1952: Über “alles” naïve € 中 é'

# read_page NAME READ BODY: the page read by the browser and by html5lib, once tagged READ; its
# body must read BODY.
read_page() {
    local page="$work/$1.html" dom="$work/$1-$2.dom" body=$3
    timeout 90 chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
        --disable-background-networking --user-data-dir="$work/profile-$1" \
        --dump-dom "file://$page" >"$dom" 2>"$work/$1.log" ||
        fail "$1: the browser did not read the page: $(tail -n 20 "$work/$1.log")"
    /usr/bin/python3 "$read_page" dom "$dom" "$typed_title" "$typed_keywords" \
        "$typed_description" "$body" >"$dom.read" ||
        fail "$1, tagged $2: the browser did not read it as typed and written:
$(cat "$dom.read")"
    /usr/bin/python3 "$read_page" page "$page" "$typed_title" "$typed_keywords" \
        "$typed_description" "$body" >"$page.read" ||
        fail "$1, tagged $2: html5lib did not read it as typed and written:
$(cat "$page.read")"
}

# read_tagged NAME ENCODING HEAD TEXT [START]: a page in ENCODING, starting with START, with HEAD
# and a paragraph of TEXT (given here in UTF-8), tagged and read, then tagged again with its
# backup moved away and read again. The paragraph must read as before too: the page as a whole
# is still in one encoding.
read_tagged() {
    local page="$work/$1.html"
    {
        printf '%s<html>\r\n<head>%s<title>Old</title></head>\r\n<body>\r\n<p>' "${5-}" "$3"
        printf '%s' "$4" | iconv -f UTF-8 -t "$2"
        printf '</p>\r\n</body></html>\r\n'
    } >"$page"
    "$tag_page" "$page" "$title" "$keywords" "$description" || fail "$1: the page was not tagged"
    read_page "$1" once "$4"
    cp "$page" "$work/$1.once"
    mv "$work/$1-bak.html" "$work/$1-bak-1.html"
    "$tag_page" "$page" "$title" "$keywords" "$description" ||
        fail "$1: the page was not tagged a second time"
    read_page "$1" twice "$4"
    cmp -s "$page" "$work/$1.once" || fail "$1: tagged twice, it differs from tagged once"
    echo "$1: read as typed and written, tagged once and twice"
}

french='Un café au lait, une crème brûlée et l’addition : 12 €, s’il vous plaît.'
ascii='Plain text of the page, in ASCII alone.'
read_tagged utf-8 UTF-8 '<meta charset="utf-8">' "$french"
read_tagged utf-8-undeclared UTF-8 '' "$french"
read_tagged utf-8-mark UTF-8 '' "$french" $'\xef\xbb\xbf'
read_tagged windows-1252 WINDOWS-1252 \
    '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">' "$french"
read_tagged koi8-r KOI8-R '<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">' \
    'Привет, мир! Это страница на русском языке, и браузер читает её так, как она написана.'
# ASCII bodies: nothing in the page's own text tells its encoding; only its declaration does.
read_tagged utf-8-ascii UTF-8 '<meta charset="UTF-8">' "$ascii"
read_tagged windows-1251-ascii WINDOWS-1251 \
    '<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">' "$ascii"
read_tagged shift_jis-ascii SHIFT_JIS '<meta charset="Shift_JIS">' "$ascii"
