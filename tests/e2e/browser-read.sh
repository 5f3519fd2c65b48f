#!/usr/bin/env bash
# Tags pages of many kinds, their lines ending in CR LF, then tags each a second time: UTF-8
# (declared, undeclared, with a byte order mark), Windows-1252 and ISO-8859-1 with Œ € “” in
# their bodies, KOI8-R, windows-1251 and Shift_JIS, pages whose real declaration follows decoys (a
# script's charset, a comment, a script variable, title text), and undeclared Shift_JIS and
# windows-1251 pages with long bodies. What is typed holds references and ampersands that begin
# none, a "</title>", a "<body>", a "charset=utf-8", quotes, a euro sign, Œ and Chinese.
# Four readers read every page, untagged, tagged once and tagged twice: headless Chromium and
# Firefox ESR, html5lib (the WHATWG rules from the bytes, never a guess) and lxml (libxml2). Each
# must read the three texts as typed, and the body as the author wrote it, or, on a page that
# names no encoding, as that reader read the untagged page; the second tagging must give the same
# bytes as the first.
# Usage: browser-read.sh TAG-PAGE
set -euo pipefail
export LC_ALL=C

tag_page=$1
here=$(dirname "$0")
for tool in chromium firefox-esr; do
    command -v "$tool" >/dev/null || {
        echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    }
done
for module in html5lib lxml; do
    /usr/bin/python3 -c "import $module" 2>/dev/null || {
        echo "SKIPPED: python3-$module is not installed (scripts/setup.sh installs it)"
        exit 77
    }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The browsers keep their profiles, caches and scratch files here, not in the user's home.
mkdir "$work/home" "$work/tmp"
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_CACHE_HOME="$work/home/.cache"
sandbox=()
# Chromium's sandbox refuses to run as root, and needs user namespaces, which containers and
# chroots may not give; the pages it reads here are our own.
{ [ "$(id -u)" -eq 0 ] || ! unshare --user true 2>/dev/null; } && sandbox=(--no-sandbox)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# As the window hands them over: UTF-8, as typed.
title='Crème brûlée</title><b>"ou pas" &notes, Q&A, &eacute;, <body>, € Œ 中文'
keywords='café,"crème",Q&A,&notes,<body>,charset=utf-8,€,Œ,中文'
description='Family-run "trattoria" since 1952: Über “alles” naïve € Œ 中文 &eacute; &copy2024'
description+=' Terms &not fixed <body> charset=koi8-r &amp; &#233;'
# What every reader must read: the references typed read as their characters, nothing else.
typed_title='Crème brûlée</title><b>"ou pas" &notes, Q&A, é, <body>, € Œ 中文'
typed_keywords=$keywords
typed_description='Family-run "trattoria" since 1952: Über “alles” naïve € Œ 中文 é &copy2024'
typed_description+=' Terms &not fixed <body> charset=koi8-r & é'

pages=()      # the names of the pages made
declare -A body_of # NAME: what its body must read, or "@" where each reader guesses

# make_page NAME ENCODING HEAD TEXT [START]: a page in ENCODING, starting with START, with HEAD
# and a paragraph of TEXT (given here in UTF-8), NAME-0.html; tagged (NAME-1.html), then tagged
# again with its backup moved away (NAME-2.html), which must come out the same. TEXT "@" + a
# file takes the paragraph from that file. A HEAD without "charset" in an encoding other than
# UTF-8 leaves each reader to guess, before the tagging and after.
make_page() {
    local page="$work/$1.html" text=$4
    [ "${text:0:1}" = @ ] && text=$(cat "${text:1}")
    {
        printf '%s<html>\r\n<head>%s<title>Old</title></head>\r\n<body>\r\n<p>' "${5-}" "$3"
        printf '%s' "$text" | iconv -f UTF-8 -t "$2"
        printf '</p>\r\n</body></html>\r\n'
    } >"$page"
    cp "$page" "$work/$1-0.html"
    "$tag_page" "$page" "$title" "$keywords" "$description" || fail "$1: the page was not tagged"
    cp "$page" "$work/$1-1.html"
    mv "$work/$1-bak.html" "$work/$1-bak-1.html"
    "$tag_page" "$page" "$title" "$keywords" "$description" ||
        fail "$1: the page was not tagged a second time"
    cp "$page" "$work/$1-2.html"
    cmp -s "$work/$1-1.html" "$work/$1-2.html" || fail "$1: tagged twice, it differs from tagged once"
    pages+=("$1")
    # Only a page that says nothing and is not UTF-8 stays so once tagged.
    if [[ $3 == *harset* || $2 == UTF-8 ]]; then body_of[$1]=$text; else body_of[$1]=@; fi
}

french='Un café au lait, une crème brûlée et l’addition : 12 €, s’il vous plaît.'
ascii='Plain text of the page, in ASCII alone.'
russian='Привет, мир! Это страница на русском языке, и браузер читает её так, как она написана.'
oeuvre='Œuvre complète, 12 € le volume, “vendu” ‘tel quel’ – voilà.'
make_page utf-8 UTF-8 '<meta charset="utf-8">' "$french"
make_page utf-8-undeclared UTF-8 '' "$french"
make_page utf-8-mark UTF-8 '' "$french" $'\xef\xbb\xbf'
make_page windows-1252 WINDOWS-1252 \
    '<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">' "$oeuvre"
make_page iso-8859-1 WINDOWS-1252 '<meta charset="ISO-8859-1">' "$oeuvre"
make_page koi8-r KOI8-R '<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">' \
    "$russian"
# ASCII bodies: nothing in the page's own text tells its encoding; only its declaration does.
make_page utf-8-ascii UTF-8 '<meta charset="UTF-8">' "$ascii"
make_page windows-1251-ascii WINDOWS-1251 \
    '<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">' "$ascii"
make_page shift_jis-ascii SHIFT_JIS '<meta charset="Shift_JIS">' "$ascii"
# Decoys before the real declaration, each of which an earlier search took for it.
make_page decoy-script UTF-8 \
    '<script src="a.js" charset="windows-1251"></script><meta charset="utf-8">' "$french"
make_page decoy-comment UTF-8 \
    $'<!-- saved once as charset=iso-8859-1 -->\r\n<meta charset="utf-8">' "$french"
make_page decoy-variable WINDOWS-1251 \
    $'<script>var charset = "koi8-r";</script>\r\n<meta http-equiv="Content-Type" content="text/html; charset=windows-1251">' \
    "$russian"
make_page decoy-title UTF-8 \
    $'<title>Encoded with charset=iso-8859-1</title>\r\n<meta charset="utf-8">' "$french"
# Undeclared pages that are not UTF-8, long enough for a browser to tell their encoding.
for i in $(seq 40); do
    echo -n '日本語のページです。ブラウザはこの文章の符号化を本文から判断します。'
done >"$work/japanese.txt"
for i in $(seq 40); do
    echo -n 'Это длинная страница на русском языке без объявления кодировки. '
done >"$work/russian.txt"
make_page shift_jis-undeclared SHIFT_JIS '' "@$work/japanese.txt"
make_page windows-1251-undeclared WINDOWS-1251 '' "@$work/russian.txt"

# Every version of every page, read by each browser: Chromium one page at a time, Firefox all in
# one run.
files=()
for name in "${pages[@]}"; do
    for k in 0 1 2; do
        file="$work/$name-$k.html"
        files+=("$file")
        timeout 90 chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
            --disable-background-networking --user-data-dir="$work/chromium-profile" \
            --dump-dom "file://$file" >"$file.chromium.dom" 2>"$work/chromium.log" ||
            fail "$name-$k: Chromium did not read the page: $(tail -n 20 "$work/chromium.log")"
    done
done
timeout 170 /usr/bin/python3 "$here/firefox-read.py" "$work/firefox-profile" "${files[@]}" ||
    fail "Firefox did not read the pages: $(tail -n 20 "$work/firefox-profile/firefox.log")"

# check NAME K READER FILE UNTAGGED: the page tagged K times, as READER reads FILE.
check() {
    local body=${body_of[$1]}
    [ "$body" = @ ] && body=@$5
    /usr/bin/python3 "$here/read-page.py" "$3" "$4" "$typed_title" "$typed_keywords" \
        "$typed_description" "$body" >"$4.$3.read" ||
        fail "$1, tagged $2 times: $3 did not read it as typed and written:
$(cat "$4.$3.read")"
}

for name in "${pages[@]}"; do
    for k in 1 2; do
        file="$work/$name-$k.html" untagged="$work/$name-0.html"
        check "$name" "$k" dom "$file.chromium.dom" "$untagged.chromium.dom"
        check "$name" "$k" dom "$file.firefox.dom" "$untagged.firefox.dom"
        check "$name" "$k" html5lib "$file" "$untagged"
        if [ "$name" = iso-8859-1 ]; then
            # libxml2 takes the label at its word: the author's curly quotes and euro, bytes
            # 0x80 to 0x9F, are controls to it, in the untagged page as in the tagged one.
            body_of[$name]=@
            check "$name" "$k" lxml "$file" "$untagged"
            body_of[$name]=$oeuvre
        else
            check "$name" "$k" lxml "$file" "$untagged"
        fi
    done
    echo "$name: read as typed and written by Chromium, Firefox, html5lib and lxml, tagged once and twice"
done
