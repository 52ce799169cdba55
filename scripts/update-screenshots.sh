#!/usr/bin/env bash
# Pictures of the update dialog's messages (handed over, refused, not installed) and of the desktop
# entry's icon as the client package installs it, under xvfb-run.
# Usage: scripts/update-screenshots.sh [BUILD_FOLDER [OUTPUT_FOLDER]]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$here/docs/screenshots}"
mkdir -p "$out"
program="$build/bench/app/update_screenshots"
cmake --build "$build" -j2 --target update_screenshots
run() { QT_QPA_PLATFORM=xcb LC_ALL=tr_TR.UTF-8 xvfb-run -a -s "-screen 0 1024x768x24" "$program" "$out" "$@"; }
for mode in handed refused pending; do
  run "$mode" 2>/dev/null || true # the update ends the process itself, with its own exit code
done
package="$(ls "$build"/packages/kestrova_*.deb 2>/dev/null | head -1 || true)"
if [ -z "$package" ]; then
  bash "$here/scripts/package.sh" "$build" >/dev/null
  package="$(ls "$build"/packages/kestrova_*.deb | head -1)"
fi
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root"
run icon "$root"
ls -l "$out"/update-*.png "$out"/desktop-icon.png
