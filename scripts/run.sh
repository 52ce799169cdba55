#!/usr/bin/env bash
# Builds the product, starts the reference server with its demo data, registers this computer and
# starts the client against it.
# Usage: scripts/run.sh [--representative] [--port N] [--web-port N] [--no-build] [build-folder]
#   --representative  sign this computer in as a sales representative instead of a dealer
#   --port N          the server's DataSnap port (default 9090)
#   --web-port N      the server's web port: payment page and installer (default 8080)
#   --no-build        use what the build folder already holds
# Without a display the client starts on Qt's VNC platform; connect a VNC viewer to the printed address.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
user="DEMO"
build="$here/build"
port=9090
webport=8080
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --representative) user="TEMSILCI" ;;
    --port) port="${2:?--port needs a number}"; shift ;;
    --port=*) port="${1#*=}" ;;
    --web-port) webport="${2:?--web-port needs a number}"; shift ;;
    --web-port=*) webport="${1#*=}" ;;
    --no-build) do_build=0 ;;
    -*) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    *) build="$1" ;;
  esac
  shift
done
for p in "$port" "$webport"; do
  if ! [[ "$p" =~ ^[0-9]+$ ]] || [ "$p" -lt 1 ] || [ "$p" -gt 65535 ]; then
    echo "run.sh: $p is not a port number (1-65535)" >&2
    exit 2
  fi
done
if [ "$port" = "$webport" ]; then
  echo "run.sh: --port and --web-port must differ" >&2
  exit 2
fi

if [ "$do_build" = 1 ]; then
  "$here/scripts/deps.sh"
  jobs="$(nproc 2>/dev/null || echo 2)"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF
  cmake --build "$build" -j "$jobs" --target kestrova kestrova-server kestrova-call
fi

server="$build/server/kestrova-server"
client="$build/app/kestrova"
for program in "$server" "$client"; do
  if [ ! -x "$program" ]; then
    echo "run.sh: $program is missing; build first (without --no-build)" >&2
    exit 1
  fi
done
data="${XDG_DATA_HOME:-$HOME/.local/share}/kestrova-demo"
mkdir -p "$data"
db="$data/demo.sqlite"

# Something else on our ports would answer the client in our server's place.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for p in "$port" "$webport"; do
  if port_taken "$p"; then
    echo "run.sh: port $p is already in use by another program; stop it or choose other ports" \
      "with --port and --web-port" >&2
    exit 1
  fi
done

machine_id="$("$server" whoami)"
# Demo users (password 1234): DEMO is a dealer, TEMSILCI a sales representative.
if ! "$server" --db "$db" register --machine-id "$machine_id" --user "$user"; then
  echo "run.sh: could not prepare the demo database $db" >&2
  exit 1
fi

log="$(mktemp "${TMPDIR:-/tmp}/kestrova-server.XXXXXX.log")"
"$server" --db "$db" --port "$port" --web-port "$webport" >"$log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; rm -f "$log"' EXIT
# Ready when our own server reports both ports; it may instead end (port taken, database unwritable).
ready=0
for _ in $(seq 1 600); do
  if ! kill -0 "$server_pid" 2>/dev/null; then
    break
  fi
  if grep -q '^web-port: ' "$log"; then
    ready=1
    break
  fi
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  if kill -0 "$server_pid" 2>/dev/null; then
    echo "run.sh: the server did not get ready within 60 seconds; its output:" >&2
  else
    echo "run.sh: the server did not start; its output:" >&2
  fi
  sed 's/^/  /' "$log" >&2
  exit 1
fi

# The demo is Turkish: numbers as 67.745,09 and a Turkish calendar, whatever this system is set to.
turkish_locale() { locale -a 2>/dev/null | grep -qiE '^tr_TR\.utf-?8$'; }
if ! turkish_locale && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Generating the Turkish locale tr_TR.UTF-8"
  if ! dpkg-query -W -f='${Status}' locales 2>/dev/null | grep -q "install ok installed"; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends locales >/dev/null ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends locales >/dev/null; } || true
  fi
  if [ -f /etc/locale.gen ]; then
    grep -q '^tr_TR.UTF-8 UTF-8' /etc/locale.gen || echo 'tr_TR.UTF-8 UTF-8' >>/etc/locale.gen
  fi
  locale-gen tr_TR.UTF-8 >/dev/null 2>&1 || locale-gen >/dev/null 2>&1 || true
fi
client_env=()
if turkish_locale; then
  client_env=(env LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8)
else
  echo "run.sh: no Turkish locale (tr_TR.UTF-8) on this system; numbers and dates follow $(locale 2>/dev/null | sed -n 's/^LC_NUMERIC=//p')" >&2
fi

export KESTROVA_SERVER="127.0.0.1:$port"
export KESTROVA_WEB="http://127.0.0.1:$webport/"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM="vnc:size=1600x900:port=5900"
  echo "No display: the client runs on Qt's VNC platform. Connect a VNC viewer to 127.0.0.1:5900"
fi
echo "Signing in as $user (machine identifier $machine_id), server on ports $port and $webport"
"${client_env[@]}" "$client"
