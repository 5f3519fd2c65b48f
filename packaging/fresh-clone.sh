#!/usr/bin/env bash
# Clones the source as it stands into DEST: the last commit, with the changes not yet committed
# (new files that git does not ignore too, deleted files gone), as a fresh clone on another machine
# would be once those changes are committed. The tree may belong to another user (root packaging
# a user's clone): only its history is read.
# Usage: bash packaging/fresh-clone.sh SOURCE DEST
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 SOURCE DEST" >&2
    exit 2
fi
source=$1
dest=$2
source_git=(git -c safe.directory='*' -C "$source")
# With objects of its own, not links to the source's, so that handing the clone to another user
# (chown -R) leaves the source's objects as they were.
git -c safe.directory='*' clone --quiet --no-hardlinks --no-checkout "$source" "$dest"
git -C "$dest" checkout --quiet --detach "$("${source_git[@]}" rev-parse HEAD)"
"${source_git[@]}" ls-files -z --cached --others --exclude-standard |
    (cd "$source" && while IFS= read -r -d '' path; do [ -e "$path" ] && printf '%s\0' "$path"; done) |
    (cd "$source" && tar --null --files-from=- --create --file=-) | tar --extract --touch --file=- -C "$dest"
"${source_git[@]}" ls-files -z --deleted | (cd "$dest" && xargs -0 -r rm -f --)
