#!/usr/bin/env bash
# The window never waits on the network: the blocking callRemote is for the command-line tool and the
# tests only. Fails, naming the lines, when a screen, dialog or any other program code calls it.
# Usage: no_blocking_calls_check.sh SOURCE_FOLDER
set -uo pipefail
root="${1:?usage: no_blocking_calls_check.sh SOURCE_FOLDER}"
cd "$root" || exit 2
# remote/ declares it (and holds the command-line tool), tests/ and bench/ may block.
found="$(grep -rnE --include='*.cpp' --include='*.h' '\bcallRemote[[:space:]]*(<|\()' \
  --exclude-dir=remote --exclude-dir=tests --exclude-dir=bench --exclude-dir='build*' --exclude-dir=.git . )"
if [ -n "$found" ]; then
  echo "blocking callRemote outside remote/, tests/ and bench/ (use callInBackground):"
  echo "$found"
  exit 1
fi
# The check must see the code it checks: the declaration in remote/ is always there.
if ! grep -qE '\bcallRemote[[:space:]]*(<|\()' remote/RemoteCall.h; then
  echo "remote/RemoteCall.h declares no callRemote: is $root the source folder?"
  exit 2
fi
echo "ok: no blocking callRemote in program code"
