#!/usr/bin/env bash
# The real program as a screen reader hears it over AT-SPI (status-spoken.py), in an X server and
# a D-Bus session of its own, with a home and XDG directories of its own (x-session.sh).
# Usage: status-spoken.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d)
. "$(dirname "$0")/x-session.sh"
need_tools Xvfb xdotool dbus-run-session
[ -x /usr/libexec/at-spi-bus-launcher ] || {
    echo "SKIPPED: at-spi2-core is not installed (scripts/setup.sh installs it)"
    exit $skip
}
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || {
    echo "SKIPPED: python3-pyatspi is not installed (scripts/setup.sh installs it)"
    exit $skip
}
start_display 1024x768

mkdir "$work/site"
printf '<html>\r\n<body>\r\n<p>Hello</p>\r\n</body>\r\n</html>\r\n' >"$work/site/page.html"
dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/status-spoken.py" "$program" "$work/site"
