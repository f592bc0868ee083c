#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tessaly needs.
# Idempotent: asks apt only when a package is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libgl-dev qt6-translations-l10n
  libsodium-dev libxlsxwriter-dev libfreexl-dev libminizip-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev fonts-wqy-microhei
  postgresql postgresql-contrib libpq-dev sqlite3 libsqlite3-dev
  poppler-utils python3 python3-openpyxl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
