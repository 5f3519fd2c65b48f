#!/usr/bin/env bash
# The shell that `sudo make` runs each command of a target through (see the Makefile): the command
# runs as the user who called sudo, with that user's home, so what it builds is theirs and the
# window it opens is not root's. A command that starts with PAGEWRIGHT_AS_ROOT=1 (the package
# installs, the uninstall) runs as root.
# Usage: as-caller.sh USER COMMAND
set -euo pipefail

user=$1
command=$2
if [[ $command == PAGEWRIGHT_AS_ROOT=1* ]]; then
    exec /bin/bash -c "$command"
fi

uid=$(id -u "$user")
gid=$(id -g "$user")
home=$(getent passwd "$user" | cut -d: -f6)
# sudo leaves out the user's runtime folder, where a desktop keeps its sockets.
runtime=(-u XDG_RUNTIME_DIR)
[ ! -d "/run/user/$uid" ] || runtime=(XDG_RUNTIME_DIR="/run/user/$uid")
environment=("${runtime[@]}" HOME="$home" USER="$user" LOGNAME="$user")
exec setpriv --reuid="$uid" --regid="$gid" --init-groups env "${environment[@]}" /bin/bash -c "$command"
