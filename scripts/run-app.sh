#!/usr/bin/env bash
# Starts the x64 Tidewell.exe under wine64: on the user's display when there
# is one; otherwise on a private Xvfb, saving a screenshot once the window shows.
set -uo pipefail
. "$(dirname "$0")/common.sh"
build="$TW_ROOT/build/x64"
exe="$build/app/Tidewell.exe"

if [ -n "${DISPLAY:-}" ]; then
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  exec "$TW_WINE" "$exe" "$@"
fi

cleanup() { tw_stop_wineserver; tw_stop_xvfb; }
trap cleanup EXIT
tw_start_xvfb
tw_wine_env "$build"
"$TW_ROOT/scripts/wine-prefix.sh"
tw_start_wineserver
"$TW_WINE" "$exe" "$@" &
app=$!
shown=
for i in $(seq 1 100); do
  if xdotool search --name '^Tidewell$' >/dev/null 2>&1; then shown=1; break; fi
  sleep 0.1
done
sleep 1
shot="$build/tidewell-screen.png"
import -window root "$shot" && echo "run: screenshot saved to $shot"
[ -n "$shown" ] || echo "run: the main window did not appear" >&2
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
[ -n "$shown" ]
