#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the demo need.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  qt6-image-formats-plugins qt6-qpa-plugins libgl-dev
  unixodbc-dev odbcinst tdsodbc
  libtag1-dev zlib1g-dev libssl-dev libisal-dev libturbojpeg0-dev libblkid-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  postgresql sqlite3 libpq-dev libsqlite3-dev
  xvfb xauth imagemagick libjpeg-turbo-progs netpbm ffmpeg lame
  binutils-mingw-w64-x86-64 desktop-file-utils
  dpkg-dev file lintian appstream man-db systemd procps time
  clang libclang-rt-14-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The server catalogue engines reach SQL Server through the ODBC driver registered as "SQL Server".
if ! odbcinst -q -d -n "SQL Server" >/dev/null 2>&1; then
  lib=$(find /usr/lib -name libtdsodbc.so 2>/dev/null | head -n 1)
  if [ -n "$lib" ]; then
    tmp=$(mktemp)
    printf '[SQL Server]\nDescription=FreeTDS ODBC driver\nDriver=%s\n' "$lib" > "$tmp"
    $SUDO odbcinst -i -d -f "$tmp" >/dev/null
    rm -f "$tmp"
  fi
fi
