#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages the build, the tests and the demo need,
# and only those that are missing. Needs root when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-webengine-dev qt6-svg-dev
  qt6-qpa-plugins qt6-image-formats-plugins libqt6sql6-sqlite libqt6sql6-psql libqt6svg6 libgl-dev
  libboost-dev libsimdjson-dev libxlsxwriter-dev libsqlite3-dev libminizip-dev libfreexl-dev
  libpq-dev
  libgtest-dev googletest
  fonts-liberation fonts-dejavu-core
  unzip poppler-utils xvfb locales
  clang
  dpkg-dev lintian appstream desktop-file-utils
  qt6-translations-l10n
  python3-openpyxl
  postgresql
)
packages+=(${KESTROVA_EXTRA_PACKAGES:-})

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing; run this as root (or with sudo): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests run under the users' Turkish locale and under an English one (a dealer's desktop may be
# English; numbers and dates must stay Turkish there too).
for loc in tr_TR en_US; do
  if ! locale -a 2>/dev/null | grep -qiE "^${loc}\.utf-?8$"; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "The locale ${loc}.UTF-8 is missing; run this as root to generate it" >&2
      exit 1
    fi
    echo "Generating the locale ${loc}.UTF-8"
    localedef -i "$loc" -f UTF-8 "${loc}.UTF-8"
  fi
done
