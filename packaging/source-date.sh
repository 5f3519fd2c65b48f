#!/usr/bin/env bash
# Prints the time the package's entries carry, in seconds since 1970: SOURCE_DATE_EPOCH where it
# is set, else the last commit's time, else (a source tree without its history) the time of the
# newest entry in packaging/changelog. Whoever runs it, and whoever owns the tree, it prints the
# same for one commit.
# Usage: bash packaging/source-date.sh
set -euo pipefail

source=$(cd "$(dirname "$0")/.." && pwd -P)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    exit 0
fi
# Only the history is read, so a tree that belongs to another user (root building a user's clone)
# need not be trusted for more; and only this tree's own, not that of a folder it lies in.
git=(git -c safe.directory='*' -C "$source")
if command -v git >/dev/null &&
    [ "$("${git[@]}" rev-parse --show-toplevel 2>/dev/null)" = "$source" ] &&
    time=$("${git[@]}" log -1 --format=%ct 2>/dev/null) && [ -n "$time" ]; then
    echo "$time"
    exit 0
fi
# The trailer of an entry: ` -- who  date`, two spaces before the date.
entry=$(sed -n 's/^ -- .*  //p' "$source/packaging/changelog" | head -n 1)
if [ -z "$entry" ] || ! date -d "$entry" +%s; then
    echo "source-date.sh: no commit here, and no dated entry in packaging/changelog" >&2
    exit 1
fi
