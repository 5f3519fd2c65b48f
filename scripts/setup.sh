#!/usr/bin/env bash
# Installs the Debian 12 packages a part of the work on Pagewright needs, and nothing it already
# has: as root with apt-get, as anyone else through sudo. Usage: setup.sh [--check] [GROUP...],
# GROUP one of the lists below (build when none is given). `make build` and `make run` ask for
# build alone; the other make targets add their own group.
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
# they set ACLs and extended attributes with, strace to watch the syncs, FUSE for the tests' own
# slow and hung file system, a browser and a strict HTML5 parser to read tagged pages, and the
# accessibility bus a screen reader listens on.
test=(
    googletest libgtest-dev libgmock-dev clang-format
    xvfb xauth xdotool x11-utils openbox qt6ct adwaita-qt6
    desktop-file-utils appstream file dpkg-dev
    exfatprogs exfat-fuse e2fsprogs xfsprogs btrfs-progs bindfs strace
    libfuse3-dev fuse3
    chromium python3-html5lib
    firefox-esr python3-lxml
    acl attr
    at-spi2-core python3-pyatspi dbus
)

sanitize=("${test[@]}")

# The benchmarks: FUSE for the slow-mount case (its file system is the tests' own).
bench=(libfuse3-dev fuse3)

# The house format (`make format`).
format=(clang-format)

# The lint step (`make lint`): the tests' libraries, built with warnings as errors, and clang-tidy
# with its parallel runner.
lint=(googletest libgtest-dev libgmock-dev clang-tidy)

# The Debian package and its checks.
package=(
    git dpkg-dev file desktop-file-utils appstream lintian
)

# The pictures in docs/ (`make screenshots`).
screenshots=(
    xvfb xauth xdotool x11-utils openbox qt6ct
)

# --check: only say what is missing (and fail if anything is), installing nothing.
check_only=false
if [ "${1:-}" = --check ]; then
    check_only=true
    shift
fi
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)
packages=()
for group in "${groups[@]}"; do
    case "$group" in
        build | test | sanitize | bench | package | screenshots | format | lint) ;;
        *)
            echo "setup.sh: no group '$group' (build, test, sanitize, bench, package, screenshots, format, lint)" >&2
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
if $check_only; then
    echo "not installed: ${missing[*]}"
    exit 1
fi

# Root installs them itself; anyone else through sudo, which may ask for their password. Under
# `sudo make`, this runs as root and the Makefile runs the rest as the user who called sudo.
echo "Pagewright needs these Debian packages, which are not installed: ${missing[*]}"
# What is installed below, as one line to give root by hand.
apt_line="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
    echo "Installing them with: sudo apt-get update && sudo apt-get install --no-install-recommends ${missing[*]}"
else
    echo "There is no sudo here: install them as root, with" >&2
    echo "    su -c '${apt_line}'" >&2
    echo "and then run make again." >&2
    exit 1
fi
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
if ! "${as_root[@]}" "${apt[@]}" update -qq ||
    ! "${as_root[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
    echo "The packages could not be installed. As root, or through sudo, run" >&2
    echo "    ${apt_line}" >&2
    echo "and then run make again." >&2
    exit 1
fi
