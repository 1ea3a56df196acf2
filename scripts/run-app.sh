#!/usr/bin/env bash
# Starts the x64 Tidewell.exe under wine64: on the user's display (and Wine
# prefix) when there is one; otherwise on a private Xvfb in the build's test
# prefix, saving a screenshot once the main window shows, then ending it.
set -uo pipefail
. "$(dirname "$0")/common.sh"
build="$TW_ROOT/build/x64"
exe="$build/app/Tidewell.exe"
waiter="$build/tests/tools/twwait.exe"

if [ -n "${DISPLAY:-}" ]; then
  export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
  exec "$TW_WINE" "$exe" "$@"
fi

# The prefix first: the clean-up must never stop the wineserver of another prefix.
tw_wine_env "$build"
cleanup() { tw_stop_wineserver; tw_stop_xvfb; }
trap cleanup EXIT
tw_start_xvfb
"$TW_ROOT/scripts/wine-prefix.sh" || { echo "run: could not prepare the Wine prefix" >&2; exit 1; }
tw_start_wineserver
"$TW_WINE" "$exe" "$@" &
app=$!
# The windows of Wine's virtual desktop are not X windows (xdotool cannot see
# them): a small Windows helper waits until the main window is visible.
shown=
"$TW_WINE" "$waiter" TFrmTidewellMain 30000 && shown=1
shot="$build/tidewell-screen.png"
import -window root "$shot" && echo "run: screenshot saved to $shot"
[ -n "$shown" ] || echo "run: the main window did not appear" >&2
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
[ -n "$shown" ]
