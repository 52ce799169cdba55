#!/usr/bin/env bash
# scripts/run.sh must stop with a message, and without starting the client, when it cannot give the
# client a server of its own. Usage: run_script_test.sh RUN_SH BUILD_FOLDER
set -uo pipefail
run_sh="$1"
build="$2"
server="$build/server/kestrova-server"
work="$(mktemp -d)"
other_pid=""
cleanup() {
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0

# Runs run.sh in a home of its own; a client that starts would wait at its login until the time-out.
run() {
  HOME="$work/home" XDG_DATA_HOME="$work/data" timeout 120 bash "$run_sh" --no-build "$@" "$build" \
    >"$work/out" 2>&1
  echo $?
}
expect() { # NAME CODE TEXT ARGS...
  local name="$1" code="$2" text="$3"
  shift 3
  local got
  got="$(run "$@")"
  if [ "$got" = "$code" ] && grep -q -- "$text" "$work/out" && ! grep -q "Signing in" "$work/out"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name (exit $got, wanted $code and \"$text\"); output:"
    sed 's/^/  /' "$work/out"
    failed=$((failed + 1))
  fi
}

# Another server already holds the DataSnap port.
"$server" serve --port 0 --web-port 0 --bind 127.0.0.1 --db "$work/other.sqlite" --reset --demo-size small \
  >"$work/other.log" 2>&1 &
other_pid=$!
for _ in $(seq 1 600); do
  grep -q '^web-port: ' "$work/other.log" && break
  sleep 0.1
done
taken="$(sed -n 's/^datasnap-port: //p' "$work/other.log")"
taken_web="$(sed -n 's/^web-port: //p' "$work/other.log")"
if [ -z "$taken" ] || [ -z "$taken_web" ]; then
  echo "FAILED: the other server did not start"
  cat "$work/other.log"
  exit 1
fi
free_port() { # a port nobody listens on, from the kernel's own choice
  "$server" serve --port 0 --web-port 0 --bind 127.0.0.1 --db "$work/probe$1.sqlite" --reset --demo-size small \
    >"$work/probe$1.log" 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do
    grep -q '^web-port: ' "$work/probe$1.log" && break
    sleep 0.1
  done
  kill "$pid"
  wait "$pid" 2>/dev/null
  sed -n 's/^datasnap-port: //p' "$work/probe$1.log"
}
free="$(free_port 1)"

expect "DataSnap port taken" 1 "port $taken is already in use" --port "$taken" --web-port "$free"
expect "web port taken" 1 "port $taken_web is already in use" --port "$free" --web-port "$taken_web"

# A database that cannot be opened (a folder where the file should be).
mkdir -p "$work/data/kestrova-demo/demo.sqlite"
expect "database unusable" 1 "could not prepare the demo database" --port "$free" --web-port "$((free + 1))"
rm -rf "$work/data/kestrova-demo/demo.sqlite"

expect "port not a number" 2 "not a port number" --port abc
expect "same port twice" 2 "must differ" --port "$free" --web-port "$free"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
