#!/usr/bin/env bash
# without_gnu_timeout.sh <command> [<argument>...]
# Runs the command with a PATH that offers every program the current PATH does except GNU
# timeout, which a Mac does not have: a test script meant for both systems that still
# calls it fails here as it would there.
set -u
farm=$(mktemp -d)
trap 'rm -rf "$farm"' EXIT
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    # The first folder on PATH that has a name wins, as it does for the shell.
    [ -d "$dir" ] && ln -s "$dir"/* "$farm"/ 2>/dev/null
done
rm -f "$farm/timeout"
PATH="$farm" "$@"
