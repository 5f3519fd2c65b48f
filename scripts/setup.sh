#!/usr/bin/env bash
# Installs the Debian 12 packages a part of the work on Pagewright needs, and nothing it already
# has. Usage: setup.sh [GROUP...], GROUP one of the lists below (build when none is given).
# `make build` and `make run` ask for build alone; the other make targets add their own group.
set -euo pipefail

# Building the program and running it: compiler and build tools, Qt, the window's typefaces.
build=(
    cmake g++ make pkgconf
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
    fonts-comic-neue fonts-liberation2 fonts-dejavu-core
)

# The test suite (`make test`; `make sanitize` runs it once more): the test libraries, the format
# check, X servers and a window manager for the real program, desktop themes, the install-tree
# validators, the hardening check's flags, the file systems the core tests mount and the tools
# they set ACLs and extended attributes with, FUSE for the tests' own slow and hung file system,
# a browser to read tagged pages, and the accessibility bus a screen reader listens on.
test=(
    googletest libgtest-dev libgmock-dev clang-format
    xvfb xauth xdotool x11-utils openbox qt6ct adwaita-qt6
    desktop-file-utils appstream file dpkg-dev
    exfatprogs exfat-fuse
    libfuse3-dev fuse3
    chromium
    acl attr
    at-spi2-core python3-pyatspi dbus
)

sanitize=("${test[@]}")

# The benchmarks: FUSE for the slow-mount case (its file system is the tests' own).
bench=(libfuse3-dev fuse3)

# The house format (`make format`).
format=(clang-format)

# The Debian package and its checks.
package=(
    git dpkg-dev file desktop-file-utils appstream lintian
)

# The pictures in docs/ (`make screenshots`).
screenshots=(
    xvfb xauth xdotool x11-utils openbox qt6ct
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)
packages=()
for group in "${groups[@]}"; do
    case "$group" in
        build | test | sanitize | bench | package | screenshots | format) ;;
        *)
            echo "setup.sh: no group '$group' (build, test, sanitize, bench, package, screenshots, format)" >&2
            exit 2
            ;;
    esac
    declare -n list=$group
    packages+=("${list[@]}")
    unset -n list
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        case " ${missing[*]} " in
            *" $p "*) ;;
            *) missing+=("$p") ;;
        esac
    fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Pagewright needs these Debian packages, which are not installed:" >&2
    echo "    ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
