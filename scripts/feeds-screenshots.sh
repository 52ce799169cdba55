#!/usr/bin/env bash
# Pictures of the product feeds (new and campaign stocks, announcements, the opening advert) taken
# from the real program against a fresh demo server, under Xvfb at 1366x768.
# Usage: scripts/feeds-screenshots.sh [build-folder]   (the folder must hold kestrova, kestrova-server,
# kestrova-call and the test driver library, i.e. a build with tests)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
out="$here/docs/screenshots"
server="$build/server/kestrova-server"
call="$build/remote/kestrova-call"
client="$build/app/kestrova"
driver="$build/tests/app/libkestrova_app_driver.so"

work="$(mktemp -d)"
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))
webport=$((port + 1))
"$server" --db "$work/demo.sqlite" register --machine-id "$("$server" whoami)" --user DEMO
"$server" --db "$work/demo.sqlite" --port "$port" --web-port "$webport" &
server_pid=$!
for _ in $(seq 1 300); do
  if "$call" --server "127.0.0.1:$port" EchoString hazir >/dev/null 2>&1; then break; fi
  sleep 0.2
done

# The remembered dealer login, so that "Giriş" signs in at once.
mkdir -p "$work/home/config/kestrova"
printf '[kullanici]\nisim=DEMO\nsifre=1234\nhatırla=1\n' >"$work/home/config/kestrova/ayar.ini"

# The advert shows after the start-up job; each tab loads when it is shown.
steps="click:girisform/Button1;wait:2500;shot:acilisreklam/$out/opening-advert.png"
steps+=";click:acilisreklam/Button1xxx"
steps+=";show:Form1/Yeni Stoklar;wait:2000;shot:Form1/$out/new-products.png"
steps+=";show:Form1/Kampanyalı;wait:2000;shot:Form1/$out/campaign-products.png"
steps+=";show:Form1/Duyurular;wait:2000;shot:Form1/$out/announcements.png"
steps+=";close:Form1;button:Evet"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LD_PRELOAD="$driver" KESTROVA_DRIVE="$steps" \
  KESTROVA_SERVER="127.0.0.1:$port" KESTROVA_WEB="http://127.0.0.1:$webport/" \
  timeout 120 xvfb-run -a -s "-screen 0 1366x768x24" "$client"
ls -l "$out"/opening-advert.png "$out"/new-products.png "$out"/campaign-products.png "$out"/announcements.png
