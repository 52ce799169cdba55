#!/usr/bin/env bash
# Builds the Debian packages kestrova and kestrova-server with CPack.
# Usage: scripts/package.sh [BUILD_FOLDER [OUTPUT_FOLDER]]
#   Without a build folder it configures a clean one (build-package/, recreated) with neither tests
#   nor benchmarks; with one (for instance the build scripts/test.sh made) it builds only what the
#   packages hold there. The packages land in OUTPUT_FOLDER (default: BUILD_FOLDER/packages), and
#   lintian's verdict on them is printed when lintian is installed.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

if [ $# -ge 1 ] && [ -n "$1" ]; then
  build="$(cd "$1" && pwd)"
  if [ ! -f "$build/CPackConfig.cmake" ]; then
    echo "package.sh: $build is not a configured build folder (no CPackConfig.cmake)" >&2
    exit 2
  fi
else
  "$here/scripts/deps.sh"
  build="$here/build-package"
  rm -rf "$build"
  # Debian's compiler and linker flags, with every hardening feature (what dpkg-buildpackage would use).
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF
fi
out="${2:-$build/packages}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

cmake --build "$build" -j "$jobs" --target kestrova kestrova-call kestrova-server kestrova_package_files
rm -f "$out"/kestrova_*.deb "$out"/kestrova-server_*.deb
(cd "$build" && cpack --config CPackConfig.cmake -G DEB -B "$out/.cpack" >"$out/cpack.log" 2>&1) || {
  cat "$out/cpack.log" >&2
  echo "package.sh: cpack failed" >&2
  exit 1
}
mv "$out"/.cpack/*.deb "$out"/
rm -rf "$out/.cpack"
for deb in "$out"/kestrova_*.deb "$out"/kestrova-server_*.deb; do
  echo "built: $deb"
done
if command -v lintian >/dev/null; then
  # Run as root it warns that it should not be; the packages are only read.
  lintian --allow-root --display-info --pedantic "$out"/kestrova_*.deb "$out"/kestrova-server_*.deb \
    | tee "$out/lintian.txt" || true
  echo "lintian: $(grep -c '^[EW]: ' "$out/lintian.txt" || true) errors and warnings (full output: $out/lintian.txt)"
fi
