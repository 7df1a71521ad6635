#!/usr/bin/env bash
# The Windows installer under Wine, as a user or an administrator's script runs it: a silent
# install into the test prefix (the files under Program Files, the Start-menu shortcut, the
# "Apps & features" entry), the installed kestrel-cli.exe reading the version of a simulated
# scanner on COM4 and COM120, and a silent uninstall by the entry's QuietUninstallString that leaves
# nothing behind; then once more into a folder of the user's choice with kestrel-cli on PATH,
# which the uninstall takes out of PATH again, leaving PATH as it was.
#   installer_test.sh SETUP.EXE KESTREL-SIM WINE WINEPREFIX VERSION
# Exit status 0 when every case passes, 1 when one fails, 77 (skipped) without a simulator.
set -u
setup=$1 sim=$2 wine=$3 prefix=$4 version=$5

. "$(dirname "$0")/wine_prefix.sh" "$sim" "$wine" "$prefix"
if [ ! -f "$setup" ]; then
  echo "FAIL: no installer at $setup"
  exit 1
fi

run_limit_s=120
# A silent uninstall goes on in a copy of the uninstaller after uninstall.exe has ended: how
# long its folder may take to go.
uninstall_wait_s=120

drive_c=$WINEPREFIX/drive_c
default_dir="$drive_c/Program Files/Kestrel"
# /D= takes no quotes (it must be last, and everything after it is the folder), and Wine quotes
# an argument with a space in it: the chosen folder has none.
chosen_dir="$drive_c/Tools/Kestrel"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kestrel.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrel'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# The parent the installer made for the chosen folder goes too.
trap 'cleanup; rmdir "$(dirname "$chosen_dir")" 2>/dev/null' EXIT

# The value NAME of the registry key KEY (its data as reg.exe shows it), or nothing (status 1)
# when the key or the value is not there.
reg_value() {
  local key=$1 name=$2
  "$wine" reg query "$key" /v "$name" </dev/null >"$work/reg.raw" 2>/dev/null || return 1
  tr -d '\r' <"$work/reg.raw" | sed -n "s/^ *$name *REG_[A-Z_]* *//p" | head -n1
}

key_exists() {
  "$wine" reg query "$1" </dev/null >/dev/null 2>&1
}

# Waits until PATH (a file or folder) is gone; false when it is still there after the limit.
wait_gone() {
  local i
  for ((i = 0; i < uninstall_wait_s * 10; i++)); do
    [ -e "$1" ] || return 0
    sleep 0.1
  done
  return 1
}

# What an earlier run that failed half-way may have left is taken away first.
rm -rf "$default_dir" "$chosen_dir"
rm -f "$shortcut"
"$wine" reg delete "$uninstall_key" /f </dev/null >/dev/null 2>&1 || true

# The scanner: the simulator on a pseudo-terminal, linked as COM4 of the prefix, and as COM120
# too: past the desktop program's list, opened as \\.\COM120.
start_scanner COM4 --version 5.02
link_port com120 "$scanner_device"

path_before=$(reg_value "$environment_key" Path)

echo "case: a silent install puts the programs, the shortcut and the uninstall entry in place"
run_wine "$setup" /S
for file in kestrel.exe kestrel-cli.exe README.txt uninstall.exe; do
  [ -f "$default_dir/$file" ] || fail "install: no $file in $default_dir (status $status)"
done
[ -f "$shortcut" ] || fail "install: no Start-menu shortcut at $shortcut"
declare -A wanted=(
  [DisplayName]="Kestrel"
  [DisplayVersion]="$version"
  [Publisher]="the Kestrel developers"
  [UninstallString]='"C:\Program Files\Kestrel\uninstall.exe"'
  [QuietUninstallString]='"C:\Program Files\Kestrel\uninstall.exe" /S'
)
for name in "${!wanted[@]}"; do
  value=$(reg_value "$uninstall_key" "$name") || value="(none)"
  [ "$value" = "${wanted[$name]}" ] || fail "install: $name is '$value', not '${wanted[$name]}'"
done
path_now=$(reg_value "$environment_key" Path)
[ "$path_now" = "$path_before" ] || fail "install: PATH changed without /ADDTOPATH: '$path_before' before, '$path_now' now"

echo "case: the installed kestrel-cli.exe reads the scanner's version, on COM4 and on COM120"
expected=$'INFOMATION: ZR3 Current Infomation \n OS Version : 5.02\nkestrel-cli: version check completed'
for port in COM4 COM120; do
  run_wine "C:\\Program Files\\Kestrel\\kestrel-cli.exe" version --port "$port"
  if [ "$status" != 0 ] || [ "$(cat "$work/out")" != "$expected" ]; then
    fail "installed kestrel-cli on $port: status $status"
    show_run
  fi
done
echo "what the installed kestrel-cli lists under Wine:"
run_wine "C:\\Program Files\\Kestrel\\kestrel-cli.exe" ports
sed 's/^/  /' "$work/out"
[ "$status" = 0 ] || fail "installed kestrel-cli ports: status $status"

echo "case: the silent uninstall (the entry's QuietUninstallString) leaves nothing"
quiet=$(reg_value "$uninstall_key" QuietUninstallString)
uninstaller=${quiet%\" /S}
uninstaller=${uninstaller#\"}
run_wine "$uninstaller" /S
wait_gone "$default_dir" || fail "uninstall: $default_dir is still there after $uninstall_wait_s s: $(ls "$default_dir")"
[ -e "$shortcut" ] && fail "uninstall: the shortcut is still there"
key_exists "$uninstall_key" && fail "uninstall: the uninstall entry is still there"

echo "case: installed elsewhere with kestrel-cli on PATH, and uninstalled: PATH as it was"
run_wine "$setup" /S /ADDTOPATH '/D=C:\Tools\Kestrel'
[ -f "$chosen_dir/kestrel-cli.exe" ] || fail "install /D: no kestrel-cli.exe in $chosen_dir (status $status)"
path_wanted="${path_before%;};C:\\Tools\\Kestrel"
[ -z "$path_before" ] && path_wanted='C:\Tools\Kestrel'
path_now=$(reg_value "$environment_key" Path)
[ "$path_now" = "$path_wanted" ] || fail "install /ADDTOPATH: PATH is '$path_now', not '$path_wanted'"
run_wine "C:\\Tools\\Kestrel\\uninstall.exe" /S
wait_gone "$chosen_dir" || fail "uninstall: $chosen_dir is still there after $uninstall_wait_s s"
key_exists "$uninstall_key" && fail "uninstall: the uninstall entry is still there"
path_now=$(reg_value "$environment_key" Path)
[ "$path_now" = "$path_before" ] || fail "uninstall: PATH is '$path_now', not '$path_before' as before"

finish
