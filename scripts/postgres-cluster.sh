# A throw-away PostgreSQL cluster for the server's tests, sourced by scripts/test.sh:
# start_test_postgres makes one with Debian's postgresql package (initdb into a temporary folder, on
# a free port, as an ordinary user: root may not run the server), exports its address as
# KESTROVA_TEST_POSTGRES and stops and deletes it when the shell exits. When it cannot, it says why
# and the PostgreSQL cases skip with that reason.

start_test_postgres() {
  local bin
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL cases will be skipped: the postgresql package is not installed (scripts/deps.sh installs it)"
    return 0
  fi
  local user=""
  if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    id -u "$user" >/dev/null 2>&1 || { echo "PostgreSQL cases will be skipped: no user '$user' to run the server as"; return 0; }
  fi
  as_user() { if [ -n "$user" ]; then runuser -u "$user" -- "$@"; else "$@"; fi; }
  KESTROVA_PG_DIR="$(mktemp -d "${TMPDIR:-/tmp}/kestrova-pg.XXXXXX")"
  [ -n "$user" ] && chown "$user" "$KESTROVA_PG_DIR"
  chmod 700 "$KESTROVA_PG_DIR"
  trap 'stop_test_postgres' EXIT
  local port
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  if ! as_user "$bin/initdb" -D "$KESTROVA_PG_DIR/data" -A trust -U kestrova -E UTF8 --no-locale \
      >"$KESTROVA_PG_DIR/initdb.log" 2>&1; then
    echo "PostgreSQL cases will be skipped: initdb failed:"; tail -n 5 "$KESTROVA_PG_DIR/initdb.log"
    return 0
  fi
  # Durability is not what these tests are about: no fsync keeps the throw-away cluster quick.
  if ! as_user "$bin/pg_ctl" -D "$KESTROVA_PG_DIR/data" -w -t 60 -l "$KESTROVA_PG_DIR/server.log" \
      -o "-p $port -k $KESTROVA_PG_DIR -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=400" \
      start >/dev/null; then
    echo "PostgreSQL cases will be skipped: the server did not start:"; tail -n 5 "$KESTROVA_PG_DIR/server.log"
    return 0
  fi
  KESTROVA_PG_BIN="$bin"
  KESTROVA_PG_USER="$user"
  export KESTROVA_TEST_POSTGRES="postgresql://kestrova@127.0.0.1:$port/postgres"
  echo "PostgreSQL for the tests: $KESTROVA_TEST_POSTGRES"
}

stop_test_postgres() {
  if [ -n "${KESTROVA_PG_BIN:-}" ]; then
    if [ -n "${KESTROVA_PG_USER:-}" ]; then
      runuser -u "$KESTROVA_PG_USER" -- "$KESTROVA_PG_BIN/pg_ctl" -D "$KESTROVA_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    else
      "$KESTROVA_PG_BIN/pg_ctl" -D "$KESTROVA_PG_DIR/data" -m immediate stop >/dev/null 2>&1 || true
    fi
  fi
  [ -n "${KESTROVA_PG_DIR:-}" ] && rm -rf "$KESTROVA_PG_DIR"
  unset KESTROVA_PG_BIN KESTROVA_PG_DIR KESTROVA_TEST_POSTGRES
}
