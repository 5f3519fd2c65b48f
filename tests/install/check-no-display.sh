#!/usr/bin/env bash
# Started where no display can be opened (none named, or one named that is not there), the
# program says so in one line on standard error, naming the variables to set, and exits with 1:
# no abort, and none of Qt's advice about its plugins.
# Usage: check-no-display.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/home" "$work/runtime"

# A display number nobody serves: no socket and no lock file of an X server.
number=9000
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Each case: its name, then the settings it starts the program with.
check() {
    local name=$1
    shift
    local status=0 before=$failures
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE \
        HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$@" \
        timeout 20 "$program" >"$work/out" 2>"$work/err" </dev/null || status=$?
    local lines
    lines=$(wc -l <"$work/err")
    [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1"
    [ "$lines" -eq 1 ] || fail "$name: $lines lines on standard error, expected 1"
    [ ! -s "$work/out" ] || fail "$name: wrote to standard output: $(cat "$work/out")"
    local line
    line=$(head -n 1 "$work/err")
    case "$line" in
        "pagewright: cannot open a display"*DISPLAY*WAYLAND_DISPLAY*) ;;
        *) fail "$name: the line does not say that no display can be opened, and which to set" ;;
    esac
    if grep -qi -e plugin -e reinstall "$work/err"; then
        fail "$name: Qt's plugin advice is shown"
    fi
    if [ "$failures" -ne "$before" ]; then
        sed 's/^/    stderr: /' "$work/err" >&2
    fi
}

check "no display named"
check "a display that is not there" DISPLAY=":$number"
check "a Wayland display that is not there, in a Wayland session" \
    WAYLAND_DISPLAY="wayland-$number" XDG_SESSION_TYPE=wayland

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "no display: one line on standard error and exit status 1, in every case"
