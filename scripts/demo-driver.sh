# Sourced by the screenshot scripts: a fresh demo server with this computer registered for DEMO, a
# remembered dealer login (so that "Giriş" signs in at once), and drive_client to run the real program
# under Xvfb through the test driver's steps.
# Needs: $build (a build with tests: it holds the driver library) and $here.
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

# drive_client SIZE STEPS: the client on a screen of SIZE (e.g. 1366x768), in the Turkish locale.
drive_client() {
  LANG=tr_TR.UTF-8 LC_ALL=tr_TR.UTF-8 HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    LD_PRELOAD="$driver" KESTROVA_DRIVE="$2" \
    KESTROVA_SERVER="127.0.0.1:$port" KESTROVA_WEB="http://127.0.0.1:$webport/" \
    timeout 120 xvfb-run -a -s "-screen 0 $1x24" "$client"
}
