#!/usr/bin/env bash
# Builds the product, starts the reference server with its demo data, registers this computer and
# starts the client against it. Usage: scripts/run.sh [--representative] [build-folder]
#   --representative  sign this computer in as a sales representative instead of a dealer
# Without a display the client starts on Qt's VNC platform; connect a VNC viewer to the printed address.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
user="DEMO"
build="$here/build"
for arg in "$@"; do
  case "$arg" in
    --representative) user="TEMSILCI" ;;
    *) build="$arg" ;;
  esac
done

"$here/scripts/deps.sh"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs" --target kestrova kestrova-server kestrova-call

server="$build/server/kestrova-server"
client="$build/app/kestrova"
call="$build/remote/kestrova-call"
data="${XDG_DATA_HOME:-$HOME/.local/share}/kestrova-demo"
mkdir -p "$data"
db="$data/demo.sqlite"
port=9090
webport=8080

machine_id="$("$server" whoami)"
# Demo users (password 1234): DEMO is a dealer, TEMSILCI a sales representative.
"$server" --db "$db" register --machine-id "$machine_id" --user "$user"

"$server" --db "$db" --port "$port" --web-port "$webport" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 300); do
  if "$call" --server "127.0.0.1:$port" EchoString hazir >/dev/null 2>&1; then break; fi
  sleep 0.2
done

export KESTROVA_SERVER="127.0.0.1:$port"
export KESTROVA_WEB="http://127.0.0.1:$webport/"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM="vnc:size=1600x900:port=5900"
  echo "No display: the client runs on Qt's VNC platform. Connect a VNC viewer to 127.0.0.1:5900"
fi
echo "Signing in as $user (machine identifier $machine_id)"
"$client"
