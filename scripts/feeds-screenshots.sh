#!/usr/bin/env bash
# Pictures of the product feeds (new and campaign stocks, announcements, the opening advert) taken
# from the real program against a fresh demo server, under Xvfb at 1366x768.
# Usage: scripts/feeds-screenshots.sh [build-folder]   (the folder must hold kestrova, kestrova-server,
# kestrova-call and the test driver library, i.e. a build with tests)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
. "$here/scripts/demo-driver.sh"

# The advert shows after the start-up job; each tab loads when it is shown.
steps="click:girisform/Button1;wait:2500;shot:acilisreklam/$out/opening-advert.png"
steps+=";click:acilisreklam/Button1xxx"
steps+=";show:Form1/Yeni Stoklar;wait:2000;shot:Form1/$out/new-products.png"
steps+=";show:Form1/Kampanyalı;wait:2000;shot:Form1/$out/campaign-products.png"
steps+=";show:Form1/Duyurular;wait:2000;shot:Form1/$out/announcements.png"
steps+=";close:Form1;button:Evet"

drive_client 1366x768 "$steps"
ls -l "$out"/opening-advert.png "$out"/new-products.png "$out"/campaign-products.png "$out"/announcements.png
