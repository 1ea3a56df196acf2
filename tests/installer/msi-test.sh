#!/usr/bin/env bash
# The MSI package under Wine's own msiexec, in a Wine prefix of its own:
#   1. msiexec /i /qn puts every file, the Start menu shortcut and the
#      Programs and Features entry in place; the installed TidewellScan finds
#      a planted leftover with the installed rules; the installed Tidewell
#      starts (protection on: it registers its logon task) and takes in the
#      user's rules;
#   2. a package of a higher version, installed while Tidewell runs, ends it
#      and upgrades in place: one entry, Config.ini and the user's rules kept;
#   3. msiexec /x /qn while the upgraded Tidewell runs with protection on ends
#      it and removes the files, the logon task, the shortcut and the entry,
#      and keeps %APPDATA%\Tidewell;
#   4. with REMOVEUSERDATA=1 the uninstall removes %APPDATA%\Tidewell too.
#
#   msi-test.sh <build folder> <package> <twrules.exe>
set -uo pipefail
build=$1 msi=$2 twrules=$3
src=$(cd "$(dirname "$0")/../.." && pwd)
. "$src/scripts/common.sh"

failures=0
check() {  # check <what> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
[ -f "$msi" ] || { echo "FAIL: no package $msi (cmake --build --target tidewell_msi)"; exit 1; }

work="$build/tests/installer/run"
rm -rf "$work" && mkdir -p "$work"
export WINEPREFIX="$build/tests/installer/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -f "$WINEPREFIX/.tidewell-ready"  # a fresh machine for every run
apps=()
cleanup() {
  local pid
  for pid in "${apps[@]}"; do kill "$pid" 2>/dev/null; done
  tw_stop_wineserver
  tw_stop_xvfb
}
trap cleanup EXIT
[ -n "${DISPLAY:-}" ] || tw_start_xvfb
"$src/scripts/wine-prefix.sh" || { echo "FAIL: could not prepare the Wine prefix"; exit 1; }
tw_start_wineserver

wine() { "$TW_WINE" "$@"; }
# Windows 7: the program keeps its logon task as a Task Scheduler 1.0 work
# item, which Wine stores (C:\windows\Tasks\Tidewell.job); Wine's 2.0
# scheduler keeps no logon task at all.
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win7 /f >/dev/null 2>&1
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
msiexec() { wine msiexec "$@"; }
reg_value() {  # reg_value <key> <name>: the value's data, empty when missing
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^  */, ""); print }'
}
msi_property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v n="$2" '$1 == n { print $2 }'; }
wait_gone() {  # wait_gone <pid> <seconds>
  local i
  for i in $(seq 1 $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
within() {  # within <seconds> <command...>: the command succeeds within that time
  local seconds=$1 i
  shift
  for i in $(seq 1 $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
  "$@"
}
# The program folder is gone, or only the hook installers that a hooked
# program still held are left and are to go at the next restart (as Windows
# Installer does with files in use). Under Wine the desktop process lets go
# of them only after msiexec has ended, when it next gets a message.
folder_removed() {
  [ -e "$pf" ] || return 0
  local left pending
  left=$(cd "$pf" && find . -type f | sort | tr '\n' ' ')
  echo "   left in use: $left"
  # Only hook installers a hooked program can hold (which of them depends on
  # the hooks they set), each of them to go at the next restart.
  pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations 2>/dev/null)
  local file
  for file in $left; do
    case "$file" in ./HookRelay.dll | ./HookRelay_x64.dll) ;; *) return 1 ;; esac
    grep -qF "Tidewell\\${file#./}" <<<"$pending" || return 1
  done
}

pf="$WINEPREFIX/drive_c/Program Files/Tidewell"
appdata=$(wine winepath -u "$(wine cmd /c echo %APPDATA% | tr -d '\r')" 2>/dev/null)
data="$appdata/Tidewell"
tasks_present() { [ -n "$(find "$WINEPREFIX/drive_c/windows" -maxdepth 2 -ipath "*/tasks/tidewell.job")" ]; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
entries() { wine reg query "$uninstall_key" /s 2>/dev/null | tr -d '\r' | grep -c 'DisplayName.*REG_SZ.*Tidewell$'; }
shortcut() { find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Tidewell.lnk' 2>/dev/null | head -1; }

# Starts the installed Tidewell and waits for its main window.
start_tidewell() {
  wine "C:\\Program Files\\Tidewell\\Tidewell.exe" >/dev/null 2>&1 &
  tidewell=$!
  apps+=("$tidewell")
  wine "$build/tests/tools/twwait.exe" TFrmTidewellMain 30000 >/dev/null
}

v1=$(msi_property "$msi" ProductVersion)
code1=$(msi_property "$msi" ProductCode)
# The newer package: the same sources and files, the build number one higher.
IFS=. read -r major minor patch tweak <<<"$v1"
v2="$major.$minor.$((patch + 1))${tweak:+.$tweak}"
msi2="$work/Tidewell-$v2-x64.msi"
bash "$src/installer/build-msi.sh" --arch x64 --version "$v2" --app "$build/app" \
  --helper "$build/installer/TidewellSetup.exe" --out "$msi2" >/dev/null 2>"$work/build-v2.log" ||
  { cat "$work/build-v2.log"; echo "FAIL: could not build the $v2 package"; exit 1; }
code2=$(msi_property "$msi2" ProductCode)
echo "packages: $v1 $code1, $v2 $code2"

# ---- 1. Install ----
msiexec /i "$(winpath "$msi")" /qn /l*v "$(winpath "$work/install.log")"
check "install $v1 exits 0" test $? -eq 0
missing=
for f in Tidewell.exe TidewellScan.exe Dovozoza.do HookRelay.dll HookRelay_x64.dll PopWatchProc64.dll \
         $(cd "$build/app" && ls Languages/*.ini); do
  cmp -s "$build/app/$f" "$pf/$f" || missing+=" $f"
done
check "every file in Program Files\\Tidewell as built${missing:+ (wrong or missing:$missing)}" test -z "$missing"
packaged=$(msiinfo export "$msi" File | tail -n +4 | wc -l)
check "no other file installed ($packaged in the package)" test "$(find "$pf" -type f | wc -l)" -eq "$packaged"
lnk=$(shortcut)
check "Start menu shortcut to Tidewell.exe" grep -qa 'Program Files\\Tidewell\\Tidewell.exe' "${lnk:-/nonexistent}"
key="$uninstall_key\\$code1"
check "Programs and Features: name" test "$(reg_value "$key" DisplayName)" = Tidewell
check "Programs and Features: publisher" test "$(reg_value "$key" Publisher)" = "Marrowind Ltd."
check "Programs and Features: version $v1" test "$(reg_value "$key" DisplayVersion)" = "$v1"
check "Programs and Features: location" test "$(reg_value "$key" InstallLocation)" = 'C:\Program Files\Tidewell\'
packed=$(python3 -c 'import sys; g=sys.argv[1].strip("{}").replace("-", ""); print(g[7::-1] + g[11:7:-1] + g[15:11:-1] + "".join(g[i+1] + g[i] for i in range(16, 32, 2)))' "$code1")
icon=$(reg_value "HKLM\\Software\\Classes\\Installer\\Products\\$packed" ProductIcon)
check "Programs and Features: icon $icon" test -n "$icon" -a -s "$(wine winepath -u "$icon" 2>/dev/null)"
check "one Tidewell entry" test "$(entries)" -eq 1

# The installed console scanner with the installed rules: a desktop icon the
# shipped rules name is found under the name they give it.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Desktop\NameSpace\{4187AF2C-789C-4F46-A6D5-90B7D7C35E95}' /ve /d Deals /f >/dev/null 2>&1
wine "C:\\Program Files\\Tidewell\\TidewellScan.exe" /scan /report 'C:\scan.json' > "$work/scan.txt" 2>&1
check "installed TidewellScan /scan finds the planted icon (exit 1)" test $? -eq 1
check "... under the installed rules' name" grep -q 'AdNimbo Shopping' "$WINEPREFIX/drive_c/scan.json"
wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Desktop\NameSpace\{4187AF2C-789C-4F46-A6D5-90B7D7C35E95}' /f >/dev/null 2>&1

# The user's settings and rules: an exclusion in Config.ini, and a program and
# a window rule that the program takes in from its import files at start.
mkdir -p "$data"
printf '[Excludes]\nC:\\Keep\\kept.exe=\n' > "$work/Config.ini"
sh "$src/scripts/utf16-text.sh" "$work/Config.ini" "$data/Config.ini"
printf '[1]\r\nfilename=C:\\Games\\keepme.exe\r\nparams=\r\nblock=1\r\n' > "$data/cusadapp.ini"
printf '[1]\r\nclsname=KeepMeWindow\r\ntitle=Keep me\r\nwidth=300\r\nheight=200\r\nop=1\r\n' > "$data/cuspopwnd.ini"
start_tidewell
check "installed Tidewell.exe shows its main window" test $? -eq 0
# The rules are read and protection started once the window has been painted.
check "Tidewell took in the user's rules" within 15 test ! -e "$data/cusadapp.ini" -a ! -e "$data/cuspopwnd.ini"
wine "$twrules" "C:\\Program Files\\Tidewell\\Dovozoza.do" > "$work/rules-v1.txt" 2>&1
check "user rules in the installed database" grep -q 'keepme.exe' "$work/rules-v1.txt"
check "protection on: the logon task exists" within 15 tasks_present

# ---- 2. Upgrade while Tidewell runs ----
msiexec /i "$(winpath "$msi2")" /qn /l*v "$(winpath "$work/upgrade.log")"
check "install $v2 over $v1 exits 0" test $? -eq 0
check "the running Tidewell was ended" wait_gone "$tidewell" 15
check "one Tidewell entry after the upgrade" test "$(entries)" -eq 1
check "the entry is $v2" test "$(reg_value "$uninstall_key\\$code2" DisplayVersion)" = "$v2"
check "the $v1 entry is gone" test -z "$(reg_value "$uninstall_key\\$code1" DisplayName)"
check "program files in place after the upgrade" cmp -s "$build/app/Tidewell.exe" "$pf/Tidewell.exe"
iconv -f UTF-16 -t UTF-8 "$data/Config.ini" > "$work/config-after-upgrade.txt" 2>/dev/null
check "Config.ini kept" grep -qF 'C:\Keep\kept.exe' "$work/config-after-upgrade.txt"
wine "$twrules" "C:\\Program Files\\Tidewell\\Dovozoza.do" > "$work/rules-v2.txt" 2>&1
check "user rules carried into the new database" diff "$work/rules-v1.txt" "$work/rules-v2.txt"
check "... the program rule" grep -qP '^app\tkeepme.exe\t' "$work/rules-v2.txt"
check "... the window rule" grep -qP '^window\tKeepMeWindow\tKeep me\t300\*200\t1' "$work/rules-v2.txt"
check "the old database kept aside for the upgrade is gone" \
  test -z "$(find "$WINEPREFIX/drive_c" -name Tidewell-user-rules.do 2>/dev/null)"

# ---- 3. Uninstall while Tidewell runs with protection on ----
# (Wine's msiexec removes the old version without UPGRADINGPRODUCTCODE, so
# under Wine the upgrade took the logon task away; the program registers it
# again when it starts with protection on.)
start_tidewell
check "upgraded Tidewell.exe starts" test $? -eq 0
check "protection on: the logon task exists again" within 15 tasks_present
msiexec /x "$code2" /qn /l*v "$(winpath "$work/uninstall.log")"
check "uninstall exits 0" test $? -eq 0
check "the running Tidewell was ended" wait_gone "$tidewell" 15
check "program folder removed (hook files still in use: at the next restart)" folder_removed
check "logon task removed" eval '! tasks_present'
check "shortcut removed" test -z "$(shortcut)"
check "Programs and Features entry removed" test "$(entries)" -eq 0
check "%APPDATA%\\Tidewell kept" test -f "$data/Config.ini"

# ---- 4. Uninstall with REMOVEUSERDATA=1 ----
msiexec /i "$(winpath "$msi2")" /qn
check "reinstall exits 0" test $? -eq 0
msiexec /x "$code2" /qn REMOVEUSERDATA=1 /l*v "$(winpath "$work/uninstall-data.log")"
check "uninstall with REMOVEUSERDATA=1 exits 0" test $? -eq 0
check "%APPDATA%\\Tidewell removed" test ! -e "$data"
check "program folder removed (hook files still in use: at the next restart)" folder_removed

if [ "$failures" -ne 0 ]; then echo "msi-test: $failures checks failed (logs in $work)"; exit 1; fi
echo "msi-test: every check passed"
