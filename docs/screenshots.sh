#!/usr/bin/env bash
# Takes the pictures in docs/ of the real program, framed by openbox on an X server of its own, as
# a person sees it: Step 1 on a light desktop and on a dark one, the file list in focus, a folder
# deep down, Step 1 at a scale of 3, and the four steps of the wizard worked through with the
# keyboard.
# Usage: screenshots.sh BUILD_DIR OUT_DIR (`make screenshots` builds what it needs and runs it)
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$(cd "$1" && pwd)/src/pagewright
grab=$(cd "$1" && pwd)/docs/grab-screen
out=$(cd "$2" && pwd)
for tool in "$program" "$grab"; do
    [ -x "$tool" ] || { echo "screenshots: $tool is not built (make screenshots builds it)" >&2; exit 1; }
done

# A picture's edge lies this far outside the window's frame.
margin=16

# session FUNCTION: runs the function in an X server, window manager and home of its own.
session() {
    (
        work=$(mktemp -d)
        # shellcheck source=../tests/e2e/x-session.sh
        . "$source_dir/tests/e2e/x-session.sh"
        need_tools Xvfb xdotool xprop xwininfo openbox
        "$1"
    )
}

# openbox_theme NAME: the window manager's frames in the named theme of its own.
openbox_theme() {
    mkdir -p "$XDG_CONFIG_HOME/openbox"
    sed "/<theme>/,/<\/theme>/s|<name>[^<]*</name>|<name>$1</name>|" /etc/xdg/openbox/rc.xml \
        >"$XDG_CONFIG_HOME/openbox/rc.xml"
}

# Sets left, top, right, bottom to the outer edges, frame included, of window $1 once openbox
# has framed it.
frame_edges() {
    for _ in $(seq 100); do
        xprop -id "$1" _NET_FRAME_EXTENTS | grep -q ' = ' && break
        sleep 0.1
    done
    read_rectangle "$1"
    [ "$frame_top" -gt 0 ] || fail "openbox did not frame window $1"
    right=$((left + width))
    bottom=$((top + height))
}

# shoot NAME WINDOW...: docs/NAME.png, the screen around the windows given, once it has settled.
shoot() {
    local name=$1 l=100000 t=100000 r=0 b=0
    shift
    for id in "$@"; do
        frame_edges "$id"
        ((left < l)) && l=$left
        ((top < t)) && t=$top
        ((right > r)) && r=$right
        ((bottom > b)) && b=$bottom
    done
    local screen screen_width screen_height
    screen=$(xwininfo -root)
    screen_width=$(sed -n 's/.*Width: *//p' <<<"$screen")
    screen_height=$(sed -n 's/.*Height: *//p' <<<"$screen")
    l=$((l > margin ? l - margin : 0))
    t=$((t > margin ? t - margin : 0))
    r=$((r + margin < screen_width ? r + margin : screen_width))
    b=$((b + margin < screen_height ? b + margin : screen_height))
    sleep 1
    "$grab" "$out/$name.png" "$l" "$t" $((r - l)) $((b - t)) ||
        fail "could not take $name.png"
    echo "screenshots: $out/$name.png"
}

# A small site: its pages are what the file list shows.
make_site() {
    mkdir -p "$1"
    for page in index.html news.htm products.html contact.html press-release-december.html; do
        printf '<html>\r\n<head><title>Old</title></head>\r\n<body>\r\n<p>%s</p>\r\n</body>\r\n</html>\r\n' \
            "$page" >"$1/$page"
    done
}

# Starts the program in folder $1 and sets $window to its window, focused.
open_program() {
    start_program "$1" "$program"
    wait_for_window
    xdotool windowactivate --sync "$window"
}

# Step 1 as it first shows, on a light desktop; then the file list in focus with a page chosen.
light_desktop() {
    start_display 1024x768 -wr
    start_window_manager
    make_site "$work/www"
    open_program "$work/www"
    shoot step1-light "$window"
    keys Tab Tab Tab Tab
    keys space
    shoot step1-focus "$window"
}

# Step 1 on a dark desktop: a black screen, openbox's dark frames, and the Qt theme tool's darker
# scheme in force, as the tool's own window beside Pagewright shows. Pagewright keeps its light
# colours there.
dark_desktop() {
    start_display 1440x900 -br
    openbox_theme Nightmare
    mkdir -p "$XDG_CONFIG_HOME/qt6ct"
    cp "$source_dir/tests/window/dark-desktop/qt6ct/qt6ct.conf" "$XDG_CONFIG_HOME/qt6ct/"
    export QT_QPA_PLATFORMTHEME=qt6ct
    start_window_manager
    need_tools qt6ct
    qt6ct >"$work/qt6ct.log" 2>&1 &
    local tool_pid=$! tool=
    for _ in $(seq 100); do
        tool=$(xdotool search --onlyvisible --name '^Qt6 Configuration Tool' 2>/dev/null | head -n 1) || true
        [ -n "$tool" ] && break
        sleep 0.1
    done
    [ -n "$tool" ] || fail "the Qt theme tool's window did not appear: $(cat "$work/qt6ct.log")"
    xdotool windowmove --sync "$tool" 700 60
    make_site "$work/www"
    open_program "$work/www"
    shoot step1-dark "$tool" "$window"
    kill "$tool_pid" 2>/dev/null || true
}

# Step 1 in a folder far down a tree: the directory list shows the path to it, the last folder
# open.
deep_path() {
    start_display 1024x768 -wr
    start_window_manager
    local deep=$work/home/projects/websites/example.org/public_html/en/news/press/2026/december/releases/archive
    make_site "$deep"
    open_program "$deep"
    shoot step1-deep-path "$window"
}

# Step 1 at a scale of 3 on a 1024 x 768 screen, where the window is cut to the screen: the page
# scrolls, and the bar with Reset and Exit stays in view below it.
trebled() {
    start_display 1024x768 -wr
    start_window_manager
    make_site "$work/www"
    export QT_SCALE_FACTOR=3
    open_program "$work/www"
    shoot step1-scale3 "$window"
}

# The wizard's four steps, worked through with the keyboard as a person would.
wizard() {
    start_display 1024x768 -wr
    start_window_manager
    make_site "$work/www"
    open_program "$work/www"
    # Step 1: to the file list, choose the first page, and OK.
    keys Tab Tab Tab Tab
    keys space
    keys Return
    shoot wizard-step1 "$window"
    # Step 2: a title and three keywords, most important first, and OK.
    keys Tab Tab Tab
    keys Right
    keys Tab
    type_text "Northwind Garden Supplies"
    keys Tab
    type_text "garden"
    keys Tab
    type_text "seeds"
    keys Tab
    type_text "compost"
    keys Return
    shoot wizard-step2 "$window"
    # Step 3: a description, and OK.
    keys shift+Tab shift+Tab shift+Tab shift+Tab
    keys Right
    keys Tab
    type_text "Tools, seeds and compost for the home garden, sent within two days."
    keys Tab
    keys Return
    shoot wizard-step3 "$window"
    # Step 4: Process. OK, disabled by its own press, has handed the focus to the tab strip.
    keys Right
    keys Tab
    keys Return
    [ -f "$work/www/contact-bak.html" ] || fail "Process made no backup: $(ls "$work/www")"
    shoot wizard-step4 "$window"
}

session light_desktop
session dark_desktop
session deep_path
session trebled
session wizard
