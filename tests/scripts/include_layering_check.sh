#!/usr/bin/env bash
# The include layering of the sources: every arrow points down.
#   model, protocol, common, widgets, remote, screen  never include catalogue/, account/, quickorder/, app/
#   catalogue/                                         never includes account/, quickorder/, app/
#   account/, quickorder/                              never include app/; account/ never quickorder/
#   server/                                            never includes remote/ or a screen
# Usage: include_layering_check.sh SOURCE_DIR     (exit 1 and one line per offending include)
#        include_layering_check.sh --self-test    (the check must fail on a tree that breaks each rule)
set -uo pipefail

check() { # SOURCE_DIR
  local src="$1" bad=0
  rule() { # FOLDERS... -- FORBIDDEN...
    local folders=() forbidden=()
    while [ "$1" != "--" ]; do folders+=("$1"); shift; done
    shift
    forbidden=("$@")
    local pattern
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(IFS='|'; echo "${forbidden[*]}"))/"
    local folder
    for folder in "${folders[@]}"; do
      [ -d "$src/$folder" ] || continue
      while IFS= read -r hit; do
        echo "layering: $hit"
        bad=1
      done < <(grep -rnE --include='*.h' --include='*.cpp' "$pattern" "$src/$folder" | sed "s#^$src/##")
    done
  }
  rule model protocol common widgets remote screen -- catalogue account quickorder app
  rule catalogue -- account quickorder app
  rule account -- quickorder app
  rule quickorder -- app
  rule server -- remote screen catalogue account quickorder app
  return $bad
}

if [ "${1:-}" = "--self-test" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  failures=0
  try() { # NAME FILE INCLUDE-LINE EXPECTED(0 pass / 1 fail)
    rm -rf "$work/src" && mkdir -p "$work/src/$(dirname "$2")"
    printf '#pragma once\n%s\n' "$3" >"$work/src/$2"
    check "$work/src" >/dev/null
    local got=$?
    if [ "$got" != "$4" ]; then
      echo "self-test: $1: expected $4, got $got"
      failures=$((failures + 1))
    fi
  }
  try "screen includes a screen" screen/ScreenHost.h '#include "catalogue/Sepet.h"' 1
  try "screen includes the main window" screen/testing/PlainHost.h '#include "app/TForm1.h"' 1
  try "widgets include a screen" widgets/grid/DataGrid.h '#include "account/Dosyalar.h"' 1
  try "remote includes the quick order" remote/RemoteCall.h '#include "quickorder/HizliSiparis.h"' 1
  try "model includes the main window's folder" model/MemTable.h '#include "app/ScreenHost.h"' 1
  try "catalogue includes account" catalogue/Sepet.cpp '#include "account/CariEkstre.h"' 1
  try "catalogue includes the quick order" catalogue/Sepet.cpp '  #  include <quickorder/X.h>' 1
  try "account includes app" account/Dosyalar.cpp '#include "app/TForm1.h"' 1
  try "server includes remote" server/main.cpp '#include "remote/ServerConnection.h"' 1
  try "catalogue includes screen" catalogue/Sepet.cpp '#include "screen/ScreenHost.h"' 0
  try "account includes catalogue" account/CariEkstre.cpp '#include "catalogue/SiparisOzeti.h"' 0
  try "app includes catalogue" app/Screens.cpp '#include "catalogue/Sepet.h"' 0
  try "quickorder includes catalogue" quickorder/HizliSiparis.cpp '#include "catalogue/StokSatiri.h"' 0
  [ "$failures" = 0 ] && echo "self-test: ok"
  exit $((failures > 0))
fi

check "${1:?source folder}"
status=$?
[ "$status" = 0 ] && echo "include layering: ok"
exit $status
