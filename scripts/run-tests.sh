#!/usr/bin/env bash
# Runs every test of the x64 build under wine64 on a private Xvfb with one
# persistent, warmed wineserver; leaves nothing of its own running.
set -uo pipefail
. "$(dirname "$0")/common.sh"
build="$TW_ROOT/build/x64"

# The prefix is set before anything can trigger the clean-up: stopping a
# wineserver without it would stop the one of the caller's own prefix.
tw_wine_env "$build"
# TW_LOGPIXELS=144 runs the tests at that scale in a prefix of its own, on a
# screen as large as such a scale is used with.
if [ -n "${TW_LOGPIXELS:-}" ]; then
  export WINEPREFIX="$build/wineprefix-$TW_LOGPIXELS" TW_SCREENSHOT_TAG="$TW_LOGPIXELS" TW_SCREEN=1920x1200
fi
cleanup() { tw_stop_wineserver; tw_stop_xvfb; }
trap cleanup EXIT
trap 'exit 130' INT TERM

tw_start_xvfb
"$TW_ROOT/scripts/wine-prefix.sh" || { echo "run-tests: could not prepare the Wine prefix" >&2; exit 1; }
if [ -n "${TW_LOGPIXELS:-}" ]; then
  "$TW_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TW_LOGPIXELS" /f >/dev/null 2>&1
  "$TW_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$TW_SCREEN" /f >/dev/null 2>&1
  "$TW_WINESERVER" -w
fi
tw_start_wineserver

ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${TW_TEST_JOBS:-2}" --timeout 300 "$@"
