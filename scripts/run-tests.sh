# Runs every test of the x64 build under wine64 on private desktops (an Xvfb
# display, a Wine prefix and one persistent, warmed wineserver each), so that
# tests that need a desktop to themselves run side by side, one on each (see
# tests/CMakeLists.txt); leaves nothing of its own running.
#
# TW_TEST_DESKTOPS (default 2) desktops, build/x64/wineprefix-1, -2...; the
# tests that need none run beside them in build/x64/wineprefix, on a display
# of its own. TW_TEST_JOBS (default one more than the desktops) tests at once.
# More of both finish the tests sooner but starve the tests that wait on
# timing: the first make test with 4 desktops and 6 jobs on 2 cores failed
# such tests, and make test waits for the x86 build beside them anyway.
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
desktops=${TW_TEST_DESKTOPS:-2}
case $desktops in
  '' | *[!0-9]* | 0) echo "run-tests: TW_TEST_DESKTOPS must be a number from 1, not '$desktops'" >&2; exit 2 ;;
esac
base_prefix=$WINEPREFIX
prefixes=("$base_prefix")
for n in $(seq 1 "$desktops"); do prefixes+=("$base_prefix-$n"); done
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

# Makes (or keeps) the prefix for the display in DISPLAY; its settings at
# TW_LOGPIXELS.
prepare_prefix() {
  export WINEPREFIX=$1
  "$TW_ROOT/scripts/wine-prefix.sh" || { echo "run-tests: could not prepare the Wine prefix $1" >&2; return 1; }
  if [ -n "${TW_LOGPIXELS:-}" ]; then
    "$TW_WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TW_LOGPIXELS" /f >/dev/null 2>&1
    "$TW_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d "$TW_SCREEN" /f >/dev/null 2>&1
    "$TW_WINESERVER" -w
  fi
}

# A display for each prefix, one after the other (each takes the next free
# number); then the prefixes are made side by side, the first alone, as it may
# have to make the template the others are copied from.
displays=()
for prefix in "${prefixes[@]}"; do
  tw_start_xvfb
  xvfb_pids+=("$TW_XVFB_PID")
  displays+=("$DISPLAY")
done
DISPLAY=${displays[0]} prepare_prefix "${prefixes[0]}" || exit 1
preparing=()
for i in $(seq 1 "$desktops"); do
  DISPLAY=${displays[$i]} prepare_prefix "${prefixes[$i]}" &
  preparing+=($!)
done
for pid in "${preparing[@]}"; do wait "$pid" || exit 1; done

# Wine ends a desktop's process a second after the last program on it has
# gone, and starts a new one for the next: twdesktop.exe holds each prefix's
# desktop open until its wineserver is stopped, so a test program does not pay
# for that start (tests/tools/DesktopKeeperMain.cpp).
start_server_and_desktop() {
  tw_start_wineserver
  "$TW_WINE" "$build/tests/tools/twdesktop.exe" >/dev/null 2>&1 &
}

# Each desktop's wineserver warmed, and exported for wine-exec.sh as
# TW_DESKTOP_<n>_DISPLAY and _PREFIX; CTest hands the desktops out.
spec="$build/test-desktops.json"
ids=
for i in $(seq 1 "$desktops"); do
  export WINEPREFIX=${prefixes[$i]} DISPLAY=${displays[$i]}
  start_server_and_desktop
  export "TW_DESKTOP_${i}_DISPLAY=$DISPLAY" "TW_DESKTOP_${i}_PREFIX=$WINEPREFIX"
  ids+="${ids:+, }{\"id\": \"$i\", \"slots\": 1}"
done
printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [%s]}]}\n' "$ids" > "$spec"
# The tests that need no desktop, and the discovery of the tests, run here.
export WINEPREFIX=${prefixes[0]} DISPLAY=${displays[0]}
start_server_and_desktop

ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${TW_TEST_JOBS:-$((desktops + 1))}" \
  --resource-spec-file "$spec" --timeout 300 "$@"
