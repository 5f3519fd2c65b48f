# Sourced by the scripts that run the real program in an X server of their own. Needs $work, a
# scratch directory the caller made; the EXIT trap ends what was started and removes $work.
skip=77
xvfb_pid=
wm_pid=
app_pid=

cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The X server, the window manager and what they start (a D-Bus session, caches, logs) keep to a
# home of their own in $work, which goes with it, and never write into the user's.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Skips the test when a tool it needs is missing.
need_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "SKIPPED: $tool is not installed (scripts/setup.sh installs it)"
            exit $skip
        fi
    done
}

# start_display WIDTHxHEIGHT [XVFB_OPTION...]: a display of our own; Xvfb picks a free number
# and writes it to the pipe. On a busy machine a server now and then reports its number and still
# refuses the first clients, so the display counts as ours only once a client is served on it;
# else it is started again, three times at most.
start_display() {
    local size=$1 number
    shift
    for attempt in 1 2 3; do
        mkfifo "$work/displayfd"
        Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        number=
        read -r -t 20 number <"$work/displayfd" || true
        rm "$work/displayfd"
        if [ -n "$number" ]; then
            for _ in $(seq 50); do
                if ! command -v xprop >/dev/null || DISPLAY=":$number" xprop -root >/dev/null 2>&1; then
                    export DISPLAY=":$number"
                    unset QT_QPA_PLATFORM WAYLAND_DISPLAY
                    return
                fi
                kill -0 "$xvfb_pid" 2>/dev/null || break
                sleep 0.1
            done
        fi
        echo "x-session: Xvfb (try $attempt) gave no display: $(cat "$work/xvfb.log")" >&2
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

# start_program DIR PROGRAM: runs the program in DIR, its output in $work/program.log.
start_program() {
    (cd "$1" && exec "$2") >"$work/program.log" 2>&1 &
    app_pid=$!
}

# The windows captioned Pagewright on screen that belong to the program started last ($app_pid),
# not to anything else that may show such a caption.
program_windows() {
    xdotool search --all --onlyvisible --pid "$app_pid" --name '^Pagewright' 2>/dev/null || true
}

# Sets $window to the program's window once it is on screen.
wait_for_window() {
    window=
    for _ in $(seq 100); do
        window=$(program_windows | head -n 1)
        [ -n "$window" ] && return
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended at start: $(cat "$work/program.log")"
        sleep 0.1
    done
    fail "no window captioned Pagewright appeared"
}

# Starts openbox, when installed, so that windows get a frame and a title bar as on a desktop.
# One that ends at once (it could not open the display just then) is started again, three times
# at most.
start_window_manager() {
    command -v openbox >/dev/null || return 0
    for attempt in 1 2 3; do
        openbox >"$work/wm.log" 2>&1 &
        wm_pid=$!
        for _ in $(seq 50); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
            kill -0 "$wm_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$wm_pid" 2>/dev/null && break
        echo "x-session: openbox (try $attempt) ended at start: $(cat "$work/wm.log")" >&2
        wm_pid=
    done
    fail "openbox did not start: $(cat "$work/wm.log")"
}

# read_rectangle [WINDOW]: sets left, top, width, height to the window's outer rectangle, frame
# included, in pixels of the screen, inner to its client size, and frame_left, frame_right,
# frame_top, frame_bottom to the frame's extents (0 while the window manager has not framed it).
# The window is $window unless named.
read_rectangle() {
    local id=${1:-$window} info extents x y w h
    info=$(xwininfo -id "$id")
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ' ')
    IFS=, read -r frame_left frame_right frame_top frame_bottom <<<"${extents:-0,0,0,0}"
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    left=$((x - frame_left))
    top=$((y - frame_top))
    width=$((w + frame_left + frame_right))
    height=$((h + frame_top + frame_bottom))
    inner="${w}x${h}"
}

# Keys and text typed at the window with the focus, with time for the program to take each.
keys() {
    xdotool key --clearmodifiers --delay 80 "$@"
    sleep 0.3
}
type_text() {
    xdotool type --clearmodifiers --delay 40 "$1"
    sleep 0.3
}

# show_program DIR PROGRAM: runs the program in DIR and gives its window the keyboard's focus
# (no window manager needed), with a moment for the window to take it.
show_program() {
    start_program "$1" "$2"
    wait_for_window
    xdotool windowfocus --sync "$window"
    sleep 0.5
}

# Step 1 by keys, the focus on the tab strip: Tab past the directory list, drive and filter
# selectors (the disabled OK is skipped) to the file list, select its first page, Enter presses
# OK; Tab on through Exit and Reset back to the tab strip, then Right to Step 2.
choose_first_page() {
    keys Tab Tab Tab Tab
    keys space
    keys Return
    keys Tab Tab Tab
    keys Right
}

# wait_for_tagged PAGE BACKUP: waits until Process has put the new page in place. The backup is
# made first and the new page takes the page's name after it, in one step, once both are on the
# disk: until then the name holds the old page, which does not begin "<HTML>".
wait_for_tagged() {
    for _ in $(seq 300); do
        [ "$(head -n 1 "$1")" = $'<HTML>\r' ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$1")" = $'<HTML>\r' ] && [ -f "$2" ] ||
        fail "the page was not tagged: $(cat "$work/program.log")"
}

# expect_clean_exit WHAT: fails unless the program ends, soon, with exit code 0; WHAT ended it.
expect_clean_exit() {
    local status=
    for _ in $(seq 100); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid" && status=0 || status=$?
            break
        fi
        sleep 0.1
    done
    [ -n "$status" ] || fail "$1 did not end the program"
    app_pid=
    [ "$status" -eq 0 ] || fail "$1 ended the program with exit code $status"
}

# Ends the program, and fails unless every window captioned Pagewright is gone within 10
# seconds: nothing of the program's may go on showing one once it has ended. The next program
# then starts on a screen of its own.
stop_program() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=
    for _ in $(seq 100); do
        [ -z "$(xdotool search --onlyvisible --name '^Pagewright' 2>/dev/null)" ] && return
        sleep 0.1
    done
    fail "a window captioned Pagewright stayed on the screen after the program had ended"
}
