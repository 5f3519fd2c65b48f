#!/usr/bin/env bash
# The real program beside a FUSE mount that never answers (slowfs, the tests' own file system),
# as a dead network share is: the window appears at once; picking that volume shows one error box
# within the limit and keeps the lists; then Exit, and the window's close button, end the program
# at once, though its helper still waits on the mount, and so they do in the middle of that wait. In a mount namespace of the test's own, so
# nothing outside sees the mount, and slowfs is killed on the way out, which releases every
# request still waiting on it. Skipped where no namespace or FUSE mount can be made.
# Usage: hung-mount.sh PROGRAM SLOWFS
set -euo pipefail

program=$1
slowfs=${2:-}
skip=77

if [ -z "${PAGEWRIGHT_OWN_MOUNTS:-}" ]; then
    if [ -z "$slowfs" ] || [ ! -x "$slowfs" ]; then
        echo "SKIPPED: slowfs was not built (scripts/setup.sh test installs libfuse3-dev)"
        exit $skip
    fi
    namespace=(unshare --mount --propagation private)
    [ "$(id -u)" -eq 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
    if ! command -v unshare >/dev/null || ! "${namespace[@]}" true 2>/dev/null; then
        echo "SKIPPED: no mount namespace of our own can be made here"
        exit $skip
    fi
    PAGEWRIGHT_OWN_MOUNTS=1 exec "${namespace[@]}" "$0" "$@"
fi

work=$(mktemp -d)
. "$(dirname "$0")/x-session.sh"
need_tools Xvfb xdotool
if [ ! -r /dev/fuse ] || [ ! -w /dev/fuse ]; then
    echo "SKIPPED: /dev/fuse cannot be opened here"
    exit $skip
fi

slowfs_pid=
release_mount() {
    if [ -n "$slowfs_pid" ]; then
        kill -KILL "$slowfs_pid" 2>/dev/null || true
        wait "$slowfs_pid" 2>/dev/null || true
    fi
    umount -l "$work/hung" 2>/dev/null || true
    cleanup
}
trap release_mount EXIT

mkdir "$work/hung" "$work/site"
"$slowfs" "$work/hung" --hang --ready "$work/hung.ready" --die-with-parent >"$work/slowfs.log" 2>&1 &
slowfs_pid=$!
for _ in $(seq 100); do
    [ -s "$work/hung.ready" ] && break
    kill -0 "$slowfs_pid" 2>/dev/null || {
        echo "SKIPPED: slowfs could not mount: $(cat "$work/slowfs.log")"
        exit $skip
    }
    sleep 0.05
done
[ -s "$work/hung.ready" ] || fail "slowfs did not mount"
printf '<html>\r\n</html>\r\n' >"$work/site/page.html"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The error boxes on screen: every window captioned Pagewright but the main one.
error_boxes() {
    program_windows | grep -vx "$window" || true
}

# Starts the program beside the hung mount, and picks that volume (the last one the drive
# selector lists) by keys: one error box within the limit, which Return closes.
start_and_pick_the_hung_volume() {
    local started shown picked box
    started=$(now_ms)
    show_program "$work/site" "$program"
    shown=$(now_ms)
    [ $((shown - started)) -lt 8000 ] || fail "the window took $((shown - started)) ms to appear"
    # From the tab strip: Tab to the folder list, Tab to the drive selector, End picks the last.
    keys Tab Tab
    picked=$(now_ms)
    xdotool key --clearmodifiers End
    box=
    for _ in $(seq 60); do
        box=$(error_boxes | head -n 1)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || fail "picking the hung volume showed no error box"
    local took=$(($(now_ms) - picked))
    [ "$took" -ge 1800 ] || fail "the error box came after $took ms, before the limit"
    [ "$took" -lt 5000 ] || fail "the error box came after $took ms"
    sleep 0.5
    [ "$(error_boxes | wc -l)" -eq 1 ] || fail "more than one error box: $(error_boxes | wc -l)"
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    keys Return
    for _ in $(seq 30); do
        [ -z "$(error_boxes)" ] && break
        sleep 0.1
    done
    [ -z "$(error_boxes)" ] || fail "Return did not close the error box"
    xdotool windowfocus --sync "$window"
    sleep 0.3
}

# expect_prompt_exit WHAT: the program, ended by WHAT, is gone at once, all of it (a program whose
# thread waits on the hung mount would never be).
expect_prompt_exit() {
    local asked
    asked=$(now_ms)
    expect_clean_exit "$1"
    local took=$(($(now_ms) - asked))
    [ "$took" -lt 3000 ] || fail "$1 took $took ms to end the program"
}

# Starts the program beside the hung mount, picks that volume by keys and, half a second into the
# wait for it, presses KEYS: the program ends at once, before the limit, with no error box.
end_while_waiting() {
    local asked took
    show_program "$work/site" "$program"
    keys Tab Tab
    xdotool key --clearmodifiers End
    sleep 0.5
    asked=$(now_ms)
    xdotool key --clearmodifiers "$1"
    expect_clean_exit "$2 while the window waits"
    took=$(($(now_ms) - asked))
    [ "$took" -lt 1500 ] || fail "$2 while the window waits took $took ms to end the program"
}

start_display 1024x768
start_and_pick_the_hung_volume
keys alt+x
expect_prompt_exit "Alt+X"
end_while_waiting alt+x "Alt+X"

# Once more, closed by the window manager's close: Alt+F4 under openbox.
if command -v openbox >/dev/null; then
    start_window_manager
    start_and_pick_the_hung_volume
    keys alt+F4
    expect_prompt_exit "the window's close"
    end_while_waiting alt+F4 "the window's close"
fi

echo "hung mount: the window appeared at once, one error box within the limit, the program ended at once, also while it waited"
