#!/usr/bin/env bash
# Installs, with apt-get, the Debian 12 packages the build, the tests and the demo need,
# and only those that are missing. Needs root when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-webengine-dev qt6-svg-dev
  qt6-qpa-plugins qt6-image-formats-plugins libqt6sql6-sqlite libqt6svg6 libgl-dev
  libboost-dev libsimdjson-dev libxlsxwriter-dev libsqlite3-dev libminizip-dev libfreexl-dev
  libgtest-dev googletest
  fonts-liberation fonts-dejavu-core
  unzip poppler-utils xvfb locales
  clang
  dpkg-dev lintian appstream desktop-file-utils
  qt6-translations-l10n
  python3-openpyxl
)
packages+=(${KESTROVA_EXTRA_PACKAGES:-})

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing; run this as root (or with sudo): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests of what writes numbers, dates and files run under the users' locale, tr_TR.UTF-8.
if ! locale -a 2>/dev/null | grep -qiE '^tr_TR\.utf-?8$'; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The Turkish locale tr_TR.UTF-8 is missing (the tests need it); run this as root to generate it" >&2
  else
    echo "Generating the Turkish locale tr_TR.UTF-8"
    if [ -f /etc/locale.gen ]; then
      grep -q '^tr_TR.UTF-8 UTF-8' /etc/locale.gen || echo 'tr_TR.UTF-8 UTF-8' >>/etc/locale.gen
    fi
    locale-gen tr_TR.UTF-8 >/dev/null 2>&1 || locale-gen >/dev/null 2>&1 || true
  fi
fi
