#!/usr/bin/env bash
# The real program on a real X server of 1280 x 1024: its window at 200,108 where it fits, and
# moved, at its own size, to lie within the screen at a scale factor of 2, where it would not.
# Under openbox when installed, so that the window manager's frame counts as well.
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
within_screen() {
    [ "$inner" = 1152x818 ] && [ "$left" -ge 0 ] && [ "$top" -ge 0 ] &&
        [ $((left + width)) -le $screen_width ] && [ $((top + height)) -le $screen_height ]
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
if [ "$left" -lt 0 ] || [ "$top" -lt 0 ] || [ $((left + width)) -gt $screen_width ] ||
    [ $((top + height)) -gt $screen_height ]; then
    fail "at scale 2, the window (${width}x${height} at $left,$top) runs off the ${screen_width}x${screen_height} screen"
fi
stop_program

echo "window place: 200,108 unscaled; within the screen at scale 2 (${width}x${height} at $left,$top)"
