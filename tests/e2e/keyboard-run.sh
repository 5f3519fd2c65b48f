#!/usr/bin/env bash
# Drives the real program in a real X server with the keyboard only, as a person would: choose a
# page, type a title, keywords and a description, Process, then Alt+X. Then checks the files.
# Usage: keyboard-run.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
. "$(dirname "$0")/x-session.sh"
need_tools Xvfb xdotool
start_display 1024x768

mkdir "$work/site"
printf '<html>\r\n<head><title>Old</title></head>\r\n<body>\r\n<p>Hello</p>\r\n</body>\r\n</html>\r\n' \
    >"$work/site/page.html"
cp "$work/site/page.html" "$work/original.html"

# The lists start on the current directory, so the page is the one entry of the file list.
show_program "$work/site" "$program"

# Step 1: the focus starts on the tab strip; the page is the file list's one entry.
choose_first_page
# Step 2: Tab into the title (its prompt is selected and typed over), then the keywords.
keys Tab
type_text "My Title"
# Alt with a key that is no access key is no text: the title stays as typed.
keys alt+a alt+shift+e alt+1
keys Tab
type_text "red"
keys Tab Tab
type_text "blue"
keys Return
# Back to the tab strip and on to Step 3: a description of two lines, then its OK.
keys shift+Tab shift+Tab shift+Tab shift+Tab
keys Right
keys Tab
type_text "Line one"
keys Return
type_text "line two"
keys Tab
keys Return
# Step 4: OK handed the focus back to the tab strip; Right, then Process.
keys Right
keys Tab
keys Return

expected="$work/expected.html"
{
    printf '<HTML>\r\n\r\n'
    printf 'line 3 is checked apart\r\n'
    printf '<META NAME="keywords" CONTENT="red,blue">\r\n'
    printf '<META NAME="description" CONTENT="Line one\r\nline two">\r\n'
    printf '<HEAD>\r\n<TITLE>My Title</TITLE>\r\n</HEAD>\r\n\r\n'
    printf '<body>\r\n<p>Hello</p>\r\n</body>\r\n</html>\r\n'
} >"$expected"

# Line 3 carries a credit of free wording: compare its fixed beginning and end, the rest exactly.
page="$work/site/page.html"
wait_for_tagged "$page" "$work/site/page-bak.html"
cmp -s "$work/site/page-bak.html" "$work/original.html" || fail "the backup does not hold the old page"
line3=$(sed -n 3p "$page")
case "$line3" in
    $'<!-- Meta tags created by Pagewright\xae, '*$' -->\r') ;;
    *) fail "line 3 is not the generator comment: $(printf '%q' "$line3")" ;;
esac
sed 3d "$page" >"$work/page-rest"
sed 3d "$expected" >"$work/expected-rest"
cmp "$work/page-rest" "$work/expected-rest" ||
    fail "the tagged page differs: $(od -c "$page" | head -n 40)"

# Alt+X ends the program with exit code 0.
keys alt+x
expect_clean_exit "Alt+X"

echo "keyboard run: page tagged, backup kept, Alt+X ended the program"
