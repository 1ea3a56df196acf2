#!/usr/bin/env bash
# Makes the Wine prefix $WINEPREFIX (once) from a booted template kept in the
# user's cache, and prepares it for our tests. DISPLAY must already point at
# our Xvfb: a wineserver that starts without a display keeps failing to create windows.
set -euo pipefail
. "$(dirname "$0")/common.sh"
: "${WINEPREFIX:?}" "${DISPLAY:?}"

# Wine links the profile's Desktop, Documents, Music... to the host's home
# folder. A scan would then walk the whole host home (slow, and outside the
# test machine), so they become plain folders of the prefix.
unlink_home_folders() {
  local link
  for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ] && [ -d "$link" ]; then
      rm -f "$link" && mkdir -p "$link"
    fi
  done
}

# Raise when the preparation below changes, so existing prefixes are made again.
prefix_version=4
ready="$WINEPREFIX/.tidewell-ready"
if [ -f "$ready" ] && [ "$(cat "$ready")" = "$prefix_version" ]; then
  unlink_home_folders
  exit 0
fi

template=${XDG_CACHE_HOME:-$HOME/.cache}/tidewell/wine-template-$("$TW_WINE" --version | tr -c 'A-Za-z0-9.\n-' _)
if [ ! -f "$template/.booted" ]; then
  rm -rf "$template"
  mkdir -p "$template"
  WINEPREFIX="$template" "$TW_WINE" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$template" "$TW_WINESERVER" -w
  touch "$template/.booted"
fi

rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
cp -a "$template" "$WINEPREFIX"
rm -f "$WINEPREFIX/.booted"
unlink_home_folders

fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
# Marlett draws the caption buttons; without it they show as letters. Wine's
# own Tahoma Bold is left out: with it, bold Tahoma text loses the fall-back
# to a Chinese face and Chinese shows as boxes; without it Wine makes bold
# from Tahoma, which falls back like the regular face.
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/marlett.ttf "$fonts/"

reg() { "$TW_WINE" reg add "$@" /f >/dev/null 2>&1; }
reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
reg 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default
reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1280x800
# Chinese text: the faces the program asks for are drawn with WenQuanYi Micro
# Hei (fonts-wqy-microhei), so Chinese shows as characters, not boxes.
fontreg="$WINEPREFIX/drive_c/tw-fonts.reg"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in "Microsoft YaHei" "微软雅黑" "SimSun" "宋体" "NSimSun" "新宋体"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$face"
  done
} | iconv -f UTF-8 -t UTF-16 > "$fontreg"
"$TW_WINE" regedit /S 'C:\tw-fonts.reg' >/dev/null 2>&1
rm -f "$fontreg"
"$TW_WINESERVER" -w
echo "$prefix_version" > "$ready"
