# Shared shell helpers: a private Xvfb and the Wine environment of a build.
# Source it; it defines functions only.

TW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TW_WINE=/usr/lib/wine/wine64
TW_WINESERVER=/usr/lib/wine/wineserver64

# Starts Xvfb on the first free display from 90 on; sets DISPLAY and TW_XVFB_PID.
tw_start_xvfb() {
  local n=${TW_DISPLAY_FROM:-90}
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  Xvfb :$n -screen 0 "${TW_SCREEN:-1280x800}x24" -nolisten tcp >/dev/null 2>&1 &
  TW_XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -e /tmp/.X11-unix/X$n ] && break
    sleep 0.05
  done
  export DISPLAY=:$n
}

tw_stop_xvfb() {
  if [ -n "${TW_XVFB_PID:-}" ]; then
    kill "$TW_XVFB_PID" 2>/dev/null || true
    wait "$TW_XVFB_PID" 2>/dev/null || true
    TW_XVFB_PID=
  fi
}

# Exports the Wine environment for the prefix of a build directory.
tw_wine_env() {
  export WINEPREFIX="$1/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Starts a persistent wineserver for the current prefix and warms it up.
tw_start_wineserver() {
  "$TW_WINESERVER" -p
  "$TW_WINE" cmd /c exit >/dev/null 2>&1 || true
}

tw_stop_wineserver() {
  "$TW_WINESERVER" -k >/dev/null 2>&1 || true
  "$TW_WINESERVER" -w >/dev/null 2>&1 || true
}
