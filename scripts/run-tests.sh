#!/usr/bin/env bash
# Runs every test of the x64 build under wine64 on two private desktops (an
# Xvfb display, a Wine prefix and one persistent, warmed wineserver each), so
# that two tests that need a desktop to themselves can run at once (see
# tests/CMakeLists.txt); leaves nothing of its own running.
set -uo pipefail
. "$(dirname "$0")/common.sh"
build="$TW_ROOT/build/x64"

# The prefixes are set before anything can trigger the clean-up: stopping a
# wineserver without one would stop the one of the caller's own prefix.
tw_wine_env "$build"
# TW_LOGPIXELS=144 runs the tests at that scale in prefixes of their own, on
# screens as large as such a scale is used with.
if [ -n "${TW_LOGPIXELS:-}" ]; then
  export WINEPREFIX="$build/wineprefix-$TW_LOGPIXELS" TW_SCREENSHOT_TAG="$TW_LOGPIXELS" TW_SCREEN=1920x1200
fi
prefixes=("$WINEPREFIX" "$WINEPREFIX-2")
xvfb_pids=()
cleanup() {
  local prefix
  for prefix in "${prefixes[@]}"; do
    export WINEPREFIX=$prefix
    tw_stop_wineserver
  done
  for TW_XVFB_PID in "${xvfb_pids[@]}"; do tw_stop_xvfb; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Desktop n: its own display, its prefix made (or kept) and its wineserver
# warmed; exported for wine-exec.sh as TW_DESKTOP_<n>_DISPLAY and _PREFIX.
start_desktop() {
  local n=$1 prefix=$2
  export WINEPREFIX=$prefix
  tw_start_xvfb
  xvfb_pids+=("$TW_XVFB_PID")
  "$TW_ROOT/scripts/wine-prefix.sh" || { echo "run-tests: could not prepare the Wine prefix $prefix" >&2; exit 1; }
  if [ -n "${TW_LOGPIXELS:-}" ]; then
    "$TW_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TW_LOGPIXELS" /f >/dev/null 2>&1
    "$TW_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$TW_SCREEN" /f >/dev/null 2>&1
    "$TW_WINESERVER" -w
  fi
  tw_start_wineserver
  export "TW_DESKTOP_${n}_DISPLAY=$DISPLAY" "TW_DESKTOP_${n}_PREFIX=$prefix"
}
# TW_TEST_DESKTOPS=1: one desktop only, which every test that needs one takes
# in turn (wine-exec.sh does so when no desktops are exported).
if [ "${TW_TEST_DESKTOPS:-2}" = 1 ]; then
  start_desktop 1 "${prefixes[0]}"
  unset TW_DESKTOP_1_DISPLAY TW_DESKTOP_1_PREFIX
else
  start_desktop 2 "${prefixes[1]}"
  # The first desktop is also where the tests that need none run.
  start_desktop 1 "${prefixes[0]}"
fi

ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${TW_TEST_JOBS:-3}" --timeout 300 "$@"
