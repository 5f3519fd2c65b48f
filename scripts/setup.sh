#!/usr/bin/env bash
# Installs what Pagewright needs to build, test and run on Debian 12, and nothing it already has.
set -euo pipefail

packages=(
    cmake g++ make pkgconf clang-format
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libgl-dev
    googletest libgtest-dev libgmock-dev
    fonts-comic-neue fonts-liberation2 fonts-dejavu-core
    xvfb xauth xdotool x11-utils openbox qt6ct adwaita-qt6
    desktop-file-utils appstream dpkg-dev file lintian
    exfatprogs exfat-fuse
    at-spi2-core python3-pyatspi dbus
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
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
