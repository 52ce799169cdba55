#!/usr/bin/env bash
# Pictures of the whole main window (a stock search, the basket tab) taken from the real program
# against a fresh demo server, under Xvfb at 1366x768 and 1920x1080, in the Turkish locale.
# Usage: scripts/window-screenshots.sh [build-folder]   (a build with tests: it needs the driver library)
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

mkdir -p "$work/home/config/kestrova"
printf '[kullanici]\nisim=DEMO\nsifre=1234\nhatırla=1\n' >"$work/home/config/kestrova/ayar.ini"

for size in 1366x768 1920x1080; do
  steps="click:girisform/Button1;wait:2500;click:acilisreklam/Button1xxx"
  steps+=";type:Form1/araedit=FREN;wait:2500;shot:Form1/$out/window-search-$size.png"
  steps+=";show:Form1/Sepet;wait:2000;shot:Form1/$out/window-basket-$size.png"
  steps+=";close:Form1;button:Evet"
  LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8 HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" LD_PRELOAD="$driver" KESTROVA_DRIVE="$steps" \
    KESTROVA_SERVER="127.0.0.1:$port" KESTROVA_WEB="http://127.0.0.1:$webport/" \
    timeout 120 xvfb-run -a -s "-screen 0 ${size}x24" "$client" || true
done
ls -l "$out"/window-*.png
