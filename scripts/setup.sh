#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12. Idempotent: quick
# when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build make gcc g++
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 wine fonts-wine xvfb xauth xdotool imagemagick x11-utils
  libboost1.81-dev nlohmann-json3-dev googletest
  python3 file fonts-wqy-microhei
  msitools wixl
)
missing=()
# Node's own npm comes with some nodejs builds; Debian's needs the npm package.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The pinned SQLite3 Multiple Ciphers sources (no install scripts run).
stamp=node_modules/.tidewell-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
