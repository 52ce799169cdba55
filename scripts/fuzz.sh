#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/) with clang and runs each for a bounded time over a copy of its
# committed corpus. Prints executions and crashes per target; exits 1 when any target crashed.
# Usage: scripts/fuzz.sh [build-folder]
# A fixed seed and a fixed number of runs make each run the same on every machine, so a finding fails
# every run until it is mended, never just some. KESTROVA_FUZZ_RUNS (default 1,000,000 per target) and
# KESTROVA_FUZZ_SEED (default 1) change that; KESTROVA_FUZZ_SECONDS caps the time per target (default 60).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-fuzz}"
seconds="${KESTROVA_FUZZ_SECONDS:-60}"
runs_wanted="${KESTROVA_FUZZ_RUNS:-1000000}"
seed="${KESTROVA_FUZZ_SEED:-1}"
targets=(wire_codec table_codec request content_coding)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; the fuzz targets are skipped"
  exit 0
fi
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON \
  -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

crashed=0
for t in "${targets[@]}"; do
  work="$(mktemp -d)"
  cp "$here/fuzz/corpus/$t/"* "$work/"
  log="$build/fuzz/$t.log"
  status=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -runs="$runs_wanted" -seed="$seed" -print_final_stats=1 -max_len=4096 \
    -artifact_prefix="$build/fuzz/$t-" "$work" >"$log" 2>&1 || status=$?
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)"
  if [ "$status" -ne 0 ]; then
    crashed=$((crashed + 1))
    echo "fuzz_$t: ${runs:-?} executions, CRASHED (exit $status); input saved beside $log"
    tail -n 30 "$log"
  else
    echo "fuzz_$t: $runs executions (seed $seed), no crash, corpus $(ls "$work" | wc -l) inputs"
  fi
  rm -rf "$work"
done
[ "$crashed" -eq 0 ]
