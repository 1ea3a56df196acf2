#!/usr/bin/env bash
# Builds one Tidewell MSI package with wixl (Debian package wixl, from msitools).
#
#   build-msi.sh --arch x86|x64 --version 1.2.3.4 --app DIR [--app64 DIR]
#                --helper TidewellSetup.exe --out FILE.msi
#
# --app is the build's program folder (build/<preset>/app); the x86 package
# also needs --app64, the x64 build's program folder, for the 64-bit hook
# library and companion it installs on 64-bit Windows. The product code is
# derived from the upgrade code, the architecture and the version, so the same
# inputs always give the same tables.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

arch= version= app= app64= helper= out=
while [ $# -gt 0 ]; do
  case "$1" in
    --arch) arch=$2 ;;
    --version) version=$2 ;;
    --app) app=$2 ;;
    --app64) app64=$2 ;;
    --helper) helper=$2 ;;
    --out) out=$2 ;;
    *) echo "build-msi: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
case "$arch" in x86|x64) ;; *) echo "build-msi: --arch x86 or x64" >&2; exit 2 ;; esac
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(\.[0-9]+)?$ ]] || { echo "build-msi: bad --version '$version'" >&2; exit 2; }
for tool in wixl msibuild; do
  command -v $tool >/dev/null || { echo "build-msi: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

need() { [ -e "$1" ] || { echo "build-msi: $1 is missing${2:+ ($2)}" >&2; exit 1; }; }
bits=64; [ "$arch" = x86 ] && bits=32
for f in Tidewell.exe TidewellScan.exe Dovozoza.do HookRelay.dll PopWatchProc$bits.dll; do need "$app/$f"; done
if [ "$arch" = x64 ]; then
  need "$app/HookRelay_x64.dll"
  app64=$app
else
  for f in HookRelay_x64.dll PopWatchProc64.dll; do need "$app64/$f" "build the x64 preset first"; done
fi
need "$helper"
ls "$app"/Languages/*.ini >/dev/null 2>&1 || { echo "build-msi: no language files in $app/Languages" >&2; exit 1; }

# wixl takes the sources by relative names: a staging folder links them in.
stage=$(mktemp -d "${TMPDIR:-/tmp}/tidewell-msi.XXXXXX")
trap 'rm -rf "$stage"' EXIT
ln -s "$(cd "$app" && pwd)" "$stage/app"
ln -s "$(cd "$app64" && pwd)" "$stage/app64"
ln -s "$(cd "$(dirname "$helper")" && pwd)/$(basename "$helper")" "$stage/TidewellSetup.exe"
ln -s "$here/../resources/Tidewell.ico" "$stage/Tidewell.ico"

upgrade_code=$(sed -n "s/.*define UpgradeCode$arch = \"\\([0-9A-F-]*\\)\".*/\\1/p" "$here/Tidewell.wxs")
[ -n "$upgrade_code" ] || { echo "build-msi: no upgrade code for $arch in Tidewell.wxs" >&2; exit 1; }
# A GUID of this architecture's own for a name: the product code of a
# version, the code of a component that wixl would give the same in both
# architectures.
guid() { python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgrade_code" "$1"; }
product_code=$(guid "Tidewell $arch $version")

# One component per language file, in name order.
win64=no; [ "$arch" = x64 ] && win64=yes
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment>'
  echo '  <ComponentGroup Id="LanguageFiles" Directory="LanguagesDir">'
  for f in $(cd "$app/Languages" && LC_ALL=C ls -- *.ini); do
    id="Language_$(printf '%s' "${f%.ini}" | tr -c 'A-Za-z0-9_' _)"
    echo "    <Component Id=\"$id\" Guid=\"$(guid "Languages/$f")\" Win64=\"$win64\">"
    echo "      <File Id=\"$id.ini\" Name=\"$f\" Source=\"app/Languages/$f\" KeyPath=\"yes\"/>"
    echo "    </Component>"
  done
  echo '  </ComponentGroup>'
  echo '</Fragment></Wix>'
} > "$stage/Languages.wxs"

out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$stage" && wixl --arch "$arch" -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" \
  -D UpgradeCode="$upgrade_code" -D ShortcutComponent="$(guid StartMenuShortcut)" -o "$out_abs.tmp" "$here/Tidewell.wxs" Languages.wxs)
# What wixl cannot write: components' conditions, the custom actions (see MsiTables.sql).
grep -v -e '^--' -e '^$' "$here/MsiTables.sql" | while IFS= read -r statement; do
  msibuild "$out_abs.tmp" -q "$statement"
done
mv -f "$out_abs.tmp" "$out_abs"
echo "build-msi: $out ($version, $arch, product $product_code)"
