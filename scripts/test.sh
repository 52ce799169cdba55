#!/usr/bin/env bash
# Builds everything and runs every test (CTest). Usage: scripts/test.sh [build-folder]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"

"$here/scripts/deps.sh"

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
# The fuzz targets of the codecs and the request decoding, a bounded time each, before the tests.
"$here/scripts/fuzz.sh" "$build-fuzz"
export QT_QPA_PLATFORM=offscreen
# The server's tests run a second time on PostgreSQL (label "postgresql"), on a throw-away cluster.
. "$here/scripts/postgres-cluster.sh"
start_test_postgres
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
