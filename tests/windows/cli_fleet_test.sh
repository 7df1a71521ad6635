#!/usr/bin/env bash
# kestrel-cli.exe under Wine on three ports at once: three simulated scanners linked as COM4,
# COM5 and COM6 of the Wine prefix, COM5 silent. One run of kestrel-cli.exe per port, the
# table at the end.
#   cli_fleet_test.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Exit status 0 when every case passes, 1 when one fails, 77 (skipped) without a simulator.
set -u
. "$(dirname "$0")/wine_scanners.sh"

start_scanner COM4 --version 4.21
start_scanner COM5 --silent
start_scanner COM6 --version 4.22

echo "case: two scanners take the image byte for byte, the silent one fails, the table says so"
# In a folder with a blank: the file's name reaches each port's run as one argument.
image="$work/fw dir/_ZR3QUBXI.SY3"
make_image "$image" $((20 * 1024 + 300))
run_cli update --yes --port COM4 --port COM5 --port COM6 "$(windows_path "$image")"
missing='Device not exist or device power off. Please check cable connect, device!'
# The table: port, outcome, OS version, time, resends, columns two blanks apart at least.
row() { grep -E "^$1 " "$work/out" | sed -E 's/  +/|/g'; }
# The worst port's status: no scanner answered on COM5 (3), as on Linux.
if [ "$status" != 3 ] || [ "$(tail -n1 "$work/out")" != "kestrel-cli: update failed" ]; then
  fail "exit status $status, or not the verdict 'update failed' at the end"
  show_run
elif ! grep -qE '^port +outcome +OS version +time +resends$' "$work/out" ||
  ! row COM4 | grep -qE '^COM4\|Update completed\.\|4\.21\|[0-9.]+ s\|0$' ||
  ! row COM5 | grep -qE "^COM5\|$missing\|-\|[0-9.]+ s\|-$" ||
  ! row COM6 | grep -qE '^COM6\|Update completed\.\|4\.22\|[0-9.]+ s\|0$'; then
  fail "the table does not say how each port went"
  show_run
elif ! grep -qxF 'COM5: ERROR: Device not exist or device power off.' "$work/out" ||
  ! grep -qxF 'COM4: INFORMATION: Update completed.' "$work/out"; then
  fail "the ports' own messages are not shown with the port in front"
  show_run
fi
for port in COM4 COM6; do
  if ! cmp -s "$work/expected.bin" "$work/saved-$port.bin"; then
    fail "$port kept $(stat -c %s "$work/saved-$port.bin" 2>/dev/null || echo no) bytes, not the image and its padding"
  fi
done
if [ -e "$work/saved-COM5.bin" ]; then
  fail "the silent scanner on COM5 received an image"
fi

echo "case: every port's version at once"
run_cli version --port COM4 --port COM6
if [ "$status" != 0 ] || [ "$(tail -n1 "$work/out")" != "kestrel-cli: version check completed" ] ||
  ! row COM4 | grep -q '|4\.21|' || ! row COM6 | grep -q '|4\.22|'; then
  fail "version on two ports: status $status"
  show_run
fi

finish
