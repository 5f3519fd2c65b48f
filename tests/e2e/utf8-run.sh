#!/usr/bin/env bash
# Drives the real program in a real X server with the keyboard: types a title and a keyword with
# accented letters into a page that declares UTF-8, Processes, then checks that the new header
# lines hold them in UTF-8.
# Usage: utf8-run.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
. "$(dirname "$0")/x-session.sh"
need_tools Xvfb xdotool xkbcomp
# xdotool reads the text it types in the locale's encoding.
if ! LC_ALL=C.UTF-8 locale charmap 2>/dev/null | grep -qx UTF-8; then
    echo "SKIPPED: no UTF-8 locale (C.UTF-8) to type accented letters in"
    exit $skip
fi
export LC_ALL=C.UTF-8
# Without -noreset the server takes back its first keymap whenever its last client leaves, as the
# one that loads the keymap below does.
start_display 1024x768 -noreset

# give_keys KEYSYM...: a key of its own for each keysym, among the keys that have none. xdotool
# types a character the keymap lacks by binding it to a spare key for a moment; a program that
# is slow to read that key reads it after the binding has gone, and the letter is lost.
give_keys() {
    local keymap=$work/keymap.xkb
    xkbcomp -xkb "$DISPLAY" "$keymap" 2>/dev/null || fail "the keymap could not be read"
    # The file twice: first the names of keys and the keys given symbols, then the copy, with
    # the new keys at the end of its symbols.
    awk -v keysyms="$*" '
        FNR == 1 { pass++ }
        pass == 1 && /^xkb_keycodes/ { inKeycodes = 1 }
        pass == 1 && inKeycodes && /^};/ { inKeycodes = 0 }
        pass == 1 && inKeycodes && /^ *<[A-Za-z0-9+-]+> = [0-9]+;/ { names[++count] = $1 }
        pass == 1 && /^ *key +</ { taken[$2] = 1 }
        pass == 2 && /^xkb_symbols/ { inSymbols = 1 }
        pass == 2 && inSymbols && /^};/ {
            left = split(keysyms, wanted, " ")
            for (i = 1; i <= count && left > 0; i++) {
                if (!(names[i] in taken)) {
                    printf "    key %s { [ %s ] };\n", names[i], wanted[left--]
                }
            }
            if (left > 0) {
                exit 1
            }
            inSymbols = 0
        }
        pass == 2 { print }' "$keymap" "$keymap" >"$keymap.new" ||
        fail "no spare keys for $*"
    xkbcomp "$keymap.new" "$DISPLAY" 2>/dev/null || fail "the keymap could not be loaded"
}
give_keys egrave ucircumflex eacute

mkdir "$work/site"
printf '<html>\r\n<head><meta charset="utf-8"><title>Old</title></head>\r\n<body>\r\n<p>Caf\xc3\xa9</p>\r\n</body>\r\n</html>\r\n' \
    >"$work/site/page.html"

show_program "$work/site" "$program"

# Step 1: the page is the file list's one entry.
choose_first_page
# Step 2: the title over its selected prompt, then the first keyword; Enter presses OK.
keys Tab
type_text "Crème brûlée"
keys Tab
type_text "café"
keys Return
# Back to the tab strip, on to Step 4, Process.
keys shift+Tab shift+Tab
keys Right Right
keys Tab
keys Return

page="$work/site/page.html"
wait_for_tagged "$page" "$work/site/page-bak.html"

# Byte for byte, as the page's own UTF-8: è is C3 A8, û C3 BB, é C3 A9, ® C2 AE.
title=$(sed -n 7p "$page")
[ "$title" = $'<TITLE>Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e</TITLE>\r' ] ||
    fail "the title is not the typed one in UTF-8: $(printf '%s' "$title" | od -An -tx1 -c)"
keywords=$(sed -n 4p "$page")
[ "$keywords" = $'<META NAME="keywords" CONTENT="caf\xc3\xa9">\r' ] ||
    fail "the keywords are not the typed ones in UTF-8: $(printf '%s' "$keywords" | od -An -tx1 -c)"
case "$(sed -n 3p "$page")" in
    $'<!-- Meta tags created by Pagewright\xc2\xae, '*) ;;
    *) fail "the generator comment is not in UTF-8: $(sed -n 3p "$page" | od -An -tx1 -c)" ;;
esac
tail -n 4 "$page" | cmp -s - <(printf '<body>\r\n<p>Caf\xc3\xa9</p>\r\n</body>\r\n</html>\r\n') ||
    fail "the body of the page is not carried over: $(od -c "$page" | tail -n 10)"

keys alt+x
expect_clean_exit "Alt+X"
echo "UTF-8 run: the typed title and keyword are in the page in UTF-8"
