#!/usr/bin/env bash
# The client across a shaped link: three network namespaces (server | link | client) joined by veth
# pairs, the link shaped by netem where the kernel has it and otherwise by link_relay (this folder),
# cubic congestion control at both ends, the reference server on one side and bench_link (the real
# client code) on the other. Prints one line per measure and profile:
#   <profile> | <measure> | median N ms | p90 N ms | round trips N | connections N | bytes N | bound N ms | ratio R
# Profiles: 50ms, 100ms-loss1, 50ms-20mbit, then each again with net.ipv4.tcp_slow_start_after_idle=0
# at both ends as the server package's example sysctl file sets it (profiles 50ms-noidle,
# 100ms-loss1-noidle, 50ms-20mbit-noidle), to show what keeping the congestion window across idle gaps
# gives, and 100ms-loss1-noidle-bbr with the server sending with BBR, as that file also sets.
# Usage: bench/link/run.sh [build-folder]   (root only; KESTROVA_LINK_RUNS runs per measure, default 20;
# KESTROVA_LINK_PROFILES and KESTROVA_LINK_MEASURES narrow the run, comma-separated)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${KESTROVA_LINK_RUNS:-20}"
profiles="${KESTROVA_LINK_PROFILES:-50ms,100ms-loss1,50ms-20mbit,50ms-noidle,100ms-loss1-noidle,50ms-20mbit-noidle,100ms-loss1-noidle-bbr}"
measures="${KESTROVA_LINK_MEASURES:-signin,advert,signin-typed,advert-typed,search,basket,orders,statement,new,campaign,announcements,files,order}"

if [ "$(id -u)" -ne 0 ]; then
  echo "link bench: skipped, it needs root (network namespaces, veth pairs and packet sockets)"
  exit 0
fi
for tool in ip sysctl; do
  command -v "$tool" >/dev/null || { echo "link bench: skipped, '$tool' is not installed"; exit 0; }
done
server="$build/server/kestrova-server"
client="$build/bench/link/bench_link"
relay="$build/bench/link/link_relay"
for f in "$server" "$client" "$relay"; do
  [ -x "$f" ] || { echo "link bench: $f is missing: build kestrova-server, bench_link and link_relay first"; exit 1; }
done

tag="kl$$"
ns_server="$tag-srv"; ns_link="$tag-link"; ns_client="$tag-cli"
server_ip=10.224.0.1; client_ip=10.224.0.2; port=9090
work="$(mktemp -d)"
relay_pid=""; server_pid=""; allowed_before=""
cleanup() {
  [ -n "$allowed_before" ] && sysctl -qw net.ipv4.tcp_allowed_congestion_control="$allowed_before" || true
  [ -n "$relay_pid" ] && kill "$relay_pid" 2>/dev/null && wait "$relay_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  for n in "$ns_server" "$ns_link" "$ns_client"; do ip netns del "$n" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

in_ns() { local n="$1"; shift; ip netns exec "$n" "$@"; }
for n in "$ns_server" "$ns_link" "$ns_client"; do
  ip netns add "$n"
  in_ns "$n" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$n" link set lo up
done
ip link add s0 netns "$ns_server" type veth peer name ls netns "$ns_link"
ip link add c0 netns "$ns_client" type veth peer name lc netns "$ns_link"
ip -n "$ns_server" addr add "$server_ip/24" dev s0
ip -n "$ns_client" addr add "$client_ip/24" dev c0
# A namespace may only choose an algorithm the host allows: cubic is allowed for the run.
congestion=cubic
allowed="$(sysctl -n net.ipv4.tcp_allowed_congestion_control)"
if ! grep -qw cubic <<<"$allowed"; then
  if sysctl -qw net.ipv4.tcp_allowed_congestion_control="$allowed cubic" 2>/dev/null; then
    allowed_before="$allowed"
  fi
fi
for n in "$ns_server" "$ns_client"; do
  in_ns "$n" sysctl -qw net.ipv4.tcp_congestion_control=cubic 2>/dev/null ||
    congestion="$(in_ns "$n" sysctl -n net.ipv4.tcp_congestion_control) (cubic could not be chosen)"
done

# netem where the kernel has it (on the two ends, half the round trip each); otherwise the relay,
# which needs whole frames: no segmentation or checksum offload on any of the four interfaces.
use_netem=0
if in_ns "$ns_server" tc qdisc add dev lo root netem delay 1ms 2>/dev/null; then
  in_ns "$ns_server" tc qdisc del dev lo root
  use_netem=1
fi
if [ "$use_netem" -eq 1 ]; then
  # Without the relay, the middle namespace bridges the two sides.
  ip -n "$ns_link" link add br0 type bridge
  ip -n "$ns_link" link set ls master br0
  ip -n "$ns_link" link set lc master br0
  ip -n "$ns_link" link set br0 up
else
  in_ns "$ns_server" "$relay" --offloads-off s0
  in_ns "$ns_client" "$relay" --offloads-off c0
  in_ns "$ns_link" "$relay" --offloads-off ls lc
fi
ip -n "$ns_server" link set s0 up; ip -n "$ns_client" link set c0 up
ip -n "$ns_link" link set ls up; ip -n "$ns_link" link set lc up

shape() { # rtt-ms loss-percent rate-mbit (0: none)
  local rtt="$1" loss="$2" rate="$3"
  if [ "$use_netem" -eq 1 ]; then
    local half; half="$(awk "BEGIN{print $rtt/2}")"
    for end in "$ns_server:s0" "$ns_client:c0"; do
      local n="${end%%:*}" dev="${end##*:}" extra=""
      [ "$rate" != 0 ] && extra="rate ${rate}mbit"
      in_ns "$n" tc qdisc replace dev "$dev" root netem delay "${half}ms" loss "${loss}%" $extra limit 1000
    done
  else
    if [ -n "$relay_pid" ]; then kill "$relay_pid"; wait "$relay_pid" 2>/dev/null || true; fi
    # Not through in_ns: $! must be the relay itself, not a subshell, so that it can be stopped.
    ip netns exec "$ns_link" "$relay" lc ls --rtt-ms "$rtt" --loss-percent "$loss" --rate-mbit "$rate" \
      >"$work/relay.log" 2>&1 &
    relay_pid=$!
    sleep 0.3
  fi
}

# The server, with a full demo catalogue, on the far side.
ip netns exec "$ns_server" "$server" serve --bind "$server_ip" --port "$port" --web-port 9091 \
  --db "$work/bench.db" --demo-size full >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 600); do
  grep -q "datasnap-port:" "$work/server.log" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "link bench: the server did not start:"; cat "$work/server.log"; exit 1; }
  sleep 0.2
done
grep -q "datasnap-port:" "$work/server.log" || { echo "link bench: the server did not start in time"; exit 1; }

echo "link bench: $( [ "$use_netem" -eq 1 ] && echo netem || echo "link_relay (no netem on this kernel)" ), $congestion, $runs runs per measure"
IFS=, read -r -a wanted <<<"$profiles"
for p in "${wanted[@]}"; do
  # A link (50ms, 100ms-loss1, 50ms-20mbit), then "-noidle": no slow start after idle at both ends,
  # and "-bbr": the server sends with BBR instead of cubic.
  rtt=50; loss=0; rate=0; idle=1; server_cc=cubic
  case "${p%%-noidle*}" in
    50ms|50ms-bbr) ;;
    100ms-loss1|100ms-loss1-bbr) rtt=100; loss=1 ;;
    50ms-20mbit|50ms-20mbit-bbr) rate=20 ;;
    *) echo "link bench: unknown profile $p"; continue ;;
  esac
  [[ "$p" == *-noidle* ]] && idle=0
  [[ "$p" == *-bbr ]] && server_cc=bbr
  if ! in_ns "$ns_server" sysctl -qw net.ipv4.tcp_congestion_control=$server_cc 2>/dev/null; then
    echo "$p | skipped: the server's side cannot use $server_cc here"
    continue
  fi
  in_ns "$ns_server" sysctl -qw net.ipv4.tcp_slow_start_after_idle=$idle
  in_ns "$ns_client" sysctl -qw net.ipv4.tcp_slow_start_after_idle=$idle
  shape "$rtt" "$loss" "$rate"
  in_ns "$ns_client" env KESTROVA_SERVER="$server_ip:$port" KESTROVA_WEB="http://$server_ip:9091/" \
    KESTROVA_SERVER_DB="$work/bench.db" HOME="$work" \
    "$client" --profile "$p" --rtt-ms "$rtt" --rate-mbit "$rate" --runs "$runs" --measures "$measures" \
    2> >(grep -v "^QStandardPaths\|propagateSizeHints" >&2) || echo "$p | the client failed (exit $?)"
done

# --- The quick order across the 50 ms link (bench/quickorder/bench_quickorder): 500 codes pasted,
# previewed and put into the basket (at most four calls in flight on kept connections), against the
# same calls one at a time. A server of its own beside the one above (answer cache off, so that every
# search is searched), the link shaped as the 50ms profile. KESTROVA_LINK_QUICKORDER=0 leaves it out;
# KESTROVA_QUICKORDER_RUNS runs (default 1; one run makes 2,000 calls).
quickorder_over_link() {
  [ "${KESTROVA_LINK_QUICKORDER:-1}" != 0 ] || return 0
  local bench="$build/bench/quickorder/bench_quickorder"
  if [ ! -x "$bench" ]; then
    echo "50ms | quick order | skipped: build bench_quickorder first"
    return 0
  fi
  local port=9190 db="$work/quickorder.db" log="$work/quickorder-server.log" pid
  ip netns exec "$ns_server" "$server" serve --bind "$server_ip" --port "$port" --web-port 9191 \
    --db "$db" --demo-size full --answer-cache 0 >"$log" 2>&1 &
  pid=$!
  trap 'kill "$pid" 2>/dev/null || true; cleanup' EXIT INT TERM
  for _ in $(seq 1 600); do
    grep -q "datasnap-port:" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if grep -q "datasnap-port:" "$log"; then
    in_ns "$ns_server" sysctl -qw net.ipv4.tcp_slow_start_after_idle=1
    in_ns "$ns_client" sysctl -qw net.ipv4.tcp_slow_start_after_idle=1
    shape 50 0 0
    in_ns "$ns_client" env KESTROVA_SERVER="$server_ip:$port" KESTROVA_SERVER_DB="$db" KESTROVA_SERVER_PID="$pid" \
      KESTROVA_SERVER_ANSWER_CACHE=0 HOME="$work" "$bench" "${KESTROVA_QUICKORDER_RUNS:-1}" full \
      2> >(grep -v "^QStandardPaths\|propagateSizeHints" >&2) | sed 's/^/50ms | quick order | /' ||
      echo "50ms | quick order | the bench failed"
  else
    echo "50ms | quick order | its server did not start:"; cat "$log"
  fi
  kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  trap cleanup EXIT INT TERM
}
quickorder_over_link
