#!/usr/bin/env bash
# Builds the Debian packages from a build folder and checks them as a user would get them: lintian,
# the desktop entry and AppStream data, then install (dpkg -i, as root), run the programs and the
# service's command once against a temporary database, remove (dpkg -r) and check that nothing is
# left outside the data folder. Where installing is not possible (not root, or the packages are
# already installed on this machine) they are unpacked with dpkg -x into a temporary root instead and
# ldd must resolve every library. Usage: package_check.sh PACKAGE_SH BUILD_FOLDER
set -uo pipefail
package_sh="$1"
build="$2"
work="$(mktemp -d)"
chmod 755 "$work"
server_pid=""
policy_made=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  [ -n "$policy_made" ] && rm -f /usr/sbin/policy-rc.d
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0
ok() {
  echo "ok: $1"
  passed=$((passed + 1))
}
bad() {
  echo "FAILED: $1"
  failed=$((failed + 1))
}
check() { # NAME COMMAND...
  local name="$1"
  shift
  if "$@" >"$work/last" 2>&1; then ok "$name"; else
    bad "$name"
    sed 's/^/  /' "$work/last"
  fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
  exit $?
}

if ! bash "$package_sh" "$build" "$work/out" >"$work/package.log" 2>&1; then
  bad "packages build"
  cat "$work/package.log"
  finish
fi
ok "packages build"
client="$(ls "$work"/out/kestrova_*.deb)"
server="$(ls "$work"/out/kestrova-server_*.deb)"
version="$(sed -n 's/^project(kestrova VERSION \([0-9.]*\).*/\1/p' "$(dirname "$package_sh")/../CMakeLists.txt")"

field() { dpkg-deb -f "$1" "$2"; }
check "client package name and version" test "$(field "$client" Package) $(field "$client" Version)" = "kestrova $version"
check "server package name and version" \
  test "$(field "$server" Package) $(field "$server" Version)" = "kestrova-server $version"
# Dependencies come from the shared libraries the programs link.
check "client depends on what it links" grep -q "libqt6widgets6" <(field "$client" Depends)
check "server depends on what it links" grep -q "libqt6sql6" <(field "$server" Depends)

echo "--- lintian"
cat "$work/out/lintian.txt" 2>/dev/null
if command -v lintian >/dev/null; then
  check "lintian: no errors or warnings" bash -c "! grep -E '^[EW]: ' '$work/out/lintian.txt'"
else
  bad "lintian is not installed (scripts/deps.sh installs it)"
fi

# What the packages install.
mkdir -p "$work/root"
dpkg-deb -x "$client" "$work/root"
dpkg-deb -x "$server" "$work/root"
echo "--- files of $(basename "$client")"
dpkg-deb -c "$client" | awk '{print $1, $6}'
echo "--- files of $(basename "$server")"
dpkg-deb -c "$server" | awk '{print $1, $6}'
check "desktop entry is valid" desktop-file-validate "$work/root/usr/share/applications/com.kestrova.Kestrova.desktop"
check "AppStream data is valid" appstreamcli validate --no-net --explain \
  "$work/root/usr/share/metainfo/com.kestrova.Kestrova.metainfo.xml"
for icon in scalable/apps/kestrova.svg 48x48/apps/kestrova.png 256x256/apps/kestrova.png; do
  check "icon $icon" test -s "$work/root/usr/share/icons/hicolor/$icon"
done
unit="$work/root/usr/lib/systemd/system/kestrova-server.service"
check "systemd unit" grep -q '^User=kestrova-server' "$unit"

# Runs the checks of installed programs found under PREFIX (/usr, or the unpacked root's usr).
run_programs() { # PREFIX RUNAS...
  local prefix="$1"
  shift
  check "kestrova --version" test "$("$prefix/bin/kestrova" --version)" = "kestrova $version"
  check "kestrova-server --help" bash -c "'$prefix/bin/kestrova-server' --help | grep -q register"
  check "kestrova-call is there" test -x "$prefix/bin/kestrova-call"
  # The unit's command, once, against a temporary database (later options win over the unit's).
  local command
  command="$(sed -n 's/^ExecStart=//p' "$unit")"
  command="${command/\/usr\/bin/$prefix/bin}"
  local data="$work/data"
  mkdir -p "$data"
  [ $# -gt 0 ] && chown kestrova-server:kestrova-server "$data"
  "$@" $command --db "$data/kestrova.sqlite" --port 0 --web-port 0 --bind 127.0.0.1 --demo-size small \
    >"$work/service.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 600); do
    grep -q '^web-port: ' "$work/service.log" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.2
  done
  if grep -q '^web-port: ' "$work/service.log"; then ok "the service's command serves"; else
    bad "the service's command serves"
    sed 's/^/  /' "$work/service.log"
  fi
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
  check "register from the command line" "$@" "$prefix/bin/kestrova-server" register --db "$data/kestrova.sqlite" \
    --machine-id PAKET-DENEME --user DEMO
  check "the registration is kept" bash -c "$* '$prefix/bin/kestrova-server' list --db '$data/kestrova.sqlite' | grep -q PAKET-DENEME"
}

installed_before=""
for p in kestrova kestrova-server; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    installed_before="$installed_before $p"
  fi
done

if [ "$(id -u)" = 0 ] && [ -z "$installed_before" ]; then
  echo "--- install with dpkg -i"
  # Where the packages, their maintainer scripts and the triggers they fire write (not the whole of
  # /usr, which other installs on a shared machine may change meanwhile).
  snapshot() {
    find /usr/bin /usr/sbin /usr/lib/systemd /lib/systemd /usr/share/applications /usr/share/metainfo \
      /usr/share/icons/hicolor /usr/share/man/man1 /usr/share/doc /usr/share/lintian /etc /var/lib \
      -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/ucf \) -prune -o -print 2>/dev/null |
      grep -vE '^/etc/(passwd|group|shadow|gshadow|subuid|subgid)-?$' | sort -u
  }
  snapshot >"$work/before"
  # No service is started while the check runs (the standard switch of chroots and image builds).
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
    chmod 755 /usr/sbin/policy-rc.d
    policy_made=1
  fi
  if dpkg -i "$server" "$client" >"$work/dpkg.log" 2>&1; then
    ok "dpkg -i"
    check "system user kestrova-server" getent passwd kestrova-server
    check "data folder belongs to it" test "$(stat -c %U /var/lib/kestrova-server)" = kestrova-server
    check "every library resolves" bash -c "! ldd /usr/bin/kestrova /usr/bin/kestrova-call /usr/bin/kestrova-server | grep 'not found'"
    run_programs /usr runuser -u kestrova-server --
    echo "--- installed files"
    dpkg -L kestrova kestrova-server | sort -u
    check "dpkg -r" dpkg -r kestrova kestrova-server
    if [ -n "$policy_made" ]; then
      rm -f /usr/sbin/policy-rc.d
      policy_made=""
    fi
    snapshot >"$work/after"
    comm -13 "$work/before" "$work/after" | grep -v '^/var/lib/kestrova-server' >"$work/left"
    if [ -s "$work/left" ]; then
      bad "nothing left behind outside the data folder"
      sed 's/^/  /' "$work/left"
    else
      ok "nothing left behind outside the data folder"
    fi
    dpkg --purge kestrova kestrova-server >/dev/null 2>&1
  else
    bad "dpkg -i"
    cat "$work/dpkg.log"
    dpkg -r kestrova kestrova-server >/dev/null 2>&1
  fi
else
  echo "--- not installed (${installed_before:+already installed:$installed_before}${installed_before:-not root}): dpkg -x and ldd"
  check "every library resolves" bash -c "! ldd '$work/root/usr/bin/kestrova' '$work/root/usr/bin/kestrova-call' '$work/root/usr/bin/kestrova-server' | grep 'not found'"
  run_programs "$work/root/usr"
fi
finish
