#!/usr/bin/env bash
# The real program on a real X server of 1280 x 1024: its window at 200,108 where it fits;
# moved, at its own size, to lie within the screen at a scale factor of 2, where it would not;
# and at a scale factor of 3, where it is larger than the screen, cut to the screen, with Process
# and Exit still reached and pressed by keys (the error box of Process on the screen as well).
# Under openbox when installed, so that the window manager's frame counts as well; then at
# scales 2 and 3 once more with no window manager.
# Usage: window-place.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
. "$(dirname "$0")/x-session.sh"
need_tools Xvfb xdotool xwininfo xprop
start_display 1280x1024
start_window_manager
screen_width=1280
screen_height=1024

# The window is placed twice (when shown, and again once the window manager has framed it), and
# a loaded machine may take a while between the two: reads the rectangle until CHECK holds, for
# up to 20 seconds, leaving the last reading for the checks that follow.
measure_until() {
    for _ in $(seq 66); do
        read_rectangle
        "$1" && return
        sleep 0.3
    done
}

at_its_place() { [ "$inner" = 576x409 ] && [ "$left,$top" = 200,108 ]; }
on_screen() {
    [ "$left" -ge 0 ] && [ "$top" -ge 0 ] &&
        [ $((left + width)) -le $screen_width ] && [ $((top + height)) -le $screen_height ]
}
within_screen() { [ "$inner" = 1152x818 ] && on_screen; }
# Framed by the window manager (when one runs), cut to less than its 1728 x 1227, and on screen.
cut_to_screen() {
    { [ -z "$wm_pid" ] || [ "$frame_top" -gt 0 ]; } && [ "$inner" != 1728x1227 ] && on_screen
}
# Fails unless the rectangle last read lies on the screen; $1 says what it is.
check_on_screen() {
    on_screen || fail "$1 (${width}x${height} at $left,$top) runs off the ${screen_width}x${screen_height} screen"
}

mkdir "$work/site"

start_program "$work/site" "$program"
wait_for_window
measure_until at_its_place
[ "$inner" = 576x409 ] || fail "unscaled, the window is $inner, not 576x409"
[ "$left,$top" = 200,108 ] || fail "unscaled, the window is at $left,$top, not at 200,108"
stop_program

export QT_SCALE_FACTOR=2
start_program "$work/site" "$program"
wait_for_window
measure_until within_screen
[ "$inner" = 1152x818 ] || fail "at scale 2, the window is $inner, not 1152x818"
check_on_screen "at scale 2, the window"
stop_program
scale2="${width}x${height} at $left,$top"

# At scale 3 the window, 1728 x 1227 with its controls, is cut to the screen and scrolls.
# Sets $box to a window of the program's captioned Pagewright other than its main one, once there
# is one.
wait_for_box() {
    box=
    for _ in $(seq 100); do
        box=$(program_windows | grep -vx "$main" | head -n 1) || true
        [ -n "$box" ] && return
        sleep 0.1
    done
    fail "at scale 3, Process pressed by keys showed no error box"
}
export QT_SCALE_FACTOR=3
start_program "$work/site" "$program"
wait_for_window
main=$window
measure_until cut_to_screen
[ "$inner" != 1728x1227 ] || fail "at scale 3, the window keeps its 1728x1227, larger than the screen"
check_on_screen "at scale 3, the window"
scale3="${width}x${height} at $left,$top"
xdotool windowactivate --sync "$main"
# From the tab strip: the last page, then Process; no page was chosen, so its error box shows.
keys Left Tab space
wait_for_box
window=$box
read_rectangle
check_on_screen "at scale 3, the error box"
xdotool windowactivate --sync "$box"
keys Return
for _ in $(seq 100); do
    program_windows | grep -qx "$box" || break
    sleep 0.1
done
program_windows | grep -qx "$box" && fail "at scale 3, Return did not close the error box"
# Exit follows Process in the tab order; it ends the program with exit code 0.
xdotool windowactivate --sync "$main"
keys Tab space
expect_clean_exit "at scale 3, Exit pressed by keys"

# With no window manager nothing places the window once it is mapped: it moves onto the screen
# by itself, at scale 2 (at its own size) and at scale 3 (cut to the screen).
if [ -n "$wm_pid" ]; then
    kill "$wm_pid"
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=
fi
unmanaged=
for scale in 2 3; do
    export QT_SCALE_FACTOR=$scale
    start_program "$work/site" "$program"
    wait_for_window
    measure_until on_screen
    check_on_screen "with no window manager, at scale $scale, the window"
    unmanaged+=" ${width}x${height} at $left,$top"
    stop_program
done

echo "window place: 200,108 unscaled; within the screen at scale 2 ($scale2) and, cut, at scale 3 ($scale3); Process and Exit pressed by keys; with no window manager at scales 2 and 3:$unmanaged"
