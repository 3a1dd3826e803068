#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Kelvo needs.
# Idempotent: packages already present are skipped by apt-get. Runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev odbc-postgresql libsqliteodbc odbc-mdbtools mdbtools libpq-dev
  postgresql postgresql-client
  nettle-dev zlib1g-dev liblz4-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  lua5.4 liblua5.4-dev
  locales-all xvfb xauth libx11-6 libxtst6
  adwaita-icon-theme hicolor-icon-theme
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
