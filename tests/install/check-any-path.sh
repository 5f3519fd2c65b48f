#!/usr/bin/env bash
# `make package` in a clone whose path holds spaces, as a newcomer's "~/my projects/pagewright"
# may: it must give a package that packaging/check-deb.sh accepts, and the same bytes as two more
# fresh clones in other such folders, one built under another umask. The clones are local, so no
# network is needed; where a package that `make package` would install is missing, the test says
# which and skips rather than install it.
# Usage: check-any-path.sh SOURCE_DIR
set -euo pipefail

source=$1
if ! command -v git >/dev/null; then
    echo "SKIP: git is not installed, so there is no clone to make"
    exit 77
fi
if ! missing=$(bash "$source/scripts/setup.sh" --check build package); then
    echo "SKIP: make package would install packages first ($missing)"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Nothing the builds do lands in the home of whoever runs the suite.
mkdir "$work/home"
export HOME=$work/home
clone="$work/my projects/page wright"
mkdir "$work/my projects"
bash "$source/packaging/fresh-clone.sh" "$source" "$clone"
# The make that runs this suite passes its own flags on; the clone's make is a fresh one.
unset MAKEFLAGS MAKELEVEL MFLAGS SOURCE_DATE_EPOCH
export JOBS=${JOBS:-4}
if ! make -C "$clone" package >"$work/package.log" 2>&1; then
    echo "FAIL: make package in '$clone' failed:" >&2
    tail -n 30 "$work/package.log" >&2
    exit 1
fi
bash "$clone/packaging/check-deb.sh" "$clone/build"
