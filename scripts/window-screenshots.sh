#!/usr/bin/env bash
# Pictures of the whole main window (a stock search, the basket tab) taken from the real program
# against a fresh demo server, under Xvfb at 1366x768 and 1920x1080, in the Turkish locale.
# Usage: scripts/window-screenshots.sh [build-folder]   (a build with tests: it needs the driver library)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
. "$here/scripts/demo-driver.sh"

for size in 1366x768 1920x1080; do
  steps="click:girisform/Button1;wait:2500;click:acilisreklam/Button1xxx"
  steps+=";type:Form1/araedit=FREN;wait:2500;shot:Form1/$out/window-search-$size.png"
  steps+=";show:Form1/Sepet;wait:2000;shot:Form1/$out/window-basket-$size.png"
  steps+=";close:Form1;button:Evet"
  drive_client "$size" "$steps" || true
done
ls -l "$out"/window-*.png
