#!/usr/bin/env bash
# kestrel-cli.exe under Wine on a real serial line: COM4 of the Wine prefix is a link to the
# pseudo-terminal of kestrel-sim from the native build, so the Win32 port calls run against
# Wine's serial driver end to end.
#   cli_serial_test.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Exit status 0 when every case passes, 1 when one fails, 77 (skipped) without a simulator.
set -u
. "$(dirname "$0")/wine_scanners.sh"

# A port number that the prefix does not map.
unmapped_port() {
  local n
  for n in $(seq 7 32); do
    if ! [ -e "$WINEPREFIX/dosdevices/com$n" ] && ! [ -L "$WINEPREFIX/dosdevices/com$n" ]; then
      echo "COM$n"
      return
    fi
  done
  echo "COM99"
}

start_scanner COM4 --version 4.21

echo "case: the version check reads the scanner's version"
run_cli version --port COM4
expected=$'INFOMATION: ZR3 Current Infomation \n OS Version : 4.21\nkestrel-cli: version check completed'
if [ "$status" != 0 ] || [ "$(cat "$work/out")" != "$expected" ]; then
  fail "version: status $status"
  show_run
fi

echo "case: the update sends the image and the scanner keeps it"
image="$work/fw/_ZR3QUBXI.SY3"
make_image "$image" $((20 * 1024 + 300))
run_cli update --yes --port COM4 "$(windows_path "$image")"
if [ "$status" != 0 ] || ! grep -qx 'INFORMATION: Update completed.' "$work/out" ||
   [ "$(tail -n1 "$work/out")" != "kestrel-cli: update completed" ]; then
  fail "update: status $status"
  show_run
elif ! cmp -s "$work/expected.bin" "$work/saved-COM4.bin"; then
  fail "update: the scanner kept $(stat -c %s "$work/saved-COM4.bin" 2>/dev/null || echo no) bytes, not those of the image and its padding"
fi

echo "case: a port the system does not know is no such port"
missing=$(unmapped_port)
run_cli version --port "$missing"
expected="ERROR: Invalid port number."$'\n'"kestrel-cli: $missing: no such port"$'\n'"kestrel-cli: version check failed"
if [ "$status" != 1 ] || [ "$(cat "$work/out")" != "$expected" ]; then
  fail "no such port: status $status"
  show_run
fi

echo "case: a port that leads to no serial device is not a serial port"
link_port com5 /dev/null
run_cli version --port COM5
if [ "$status" != 1 ] || ! grep -qx 'kestrel-cli: COM5: not a serial port' "$work/out"; then
  fail "not a serial port: status $status"
  show_run
fi

# Wine's DOS names hold the ports its mount manager made (COM1 -> \Device\Serial0 for
# /dev/ttyS0; what is there depends on the machine), and the prefix's folder the links made
# above. A port is a line "COMn -> device" (known by its DOS name or link alone) or
# "COMn: ..." (known to the device manager).
echo "case: the port list shows the ports the system knows, the prefix's links among them, and how many"
run_cli ports
echo "what kestrel-cli lists under Wine:"; sed 's/^/  /' "$work/out"
grep -qxF "COM4 -> $WINEPREFIX/dosdevices/com4" "$work/out" || fail "ports: the scanner's link COM4 is not listed"
listed=$(grep -c '^COM[0-9]*\( -> \|:\|$\)' "$work/out")
lines=$(wc -l <"$work/out")
case $listed in
  0) note="kestrel-cli: no serial ports: the system knows none (is the scanner plugged in?)" ;;
  1) note="kestrel-cli: 1 serial port known to the system" ;;
  *) note="kestrel-cli: $listed serial ports known to the system" ;;
esac
if [ "$status" != 0 ] || [ "$lines" != $((listed + 1)) ] || [ "$(tail -n1 "$work/out")" != "$note" ]; then
  fail "ports: status $status"
  show_run
fi

echo "case: the help and the commands are those of Windows: no port mapping, no udev rule"
run_cli --help
if [ "$status" != 0 ] || ! grep -q '^usage: kestrel-cli version' "$work/out" ||
   grep -qE '\bmap\b|unmap|udev|/dev/|SIGTERM' "$work/out"; then
  fail "--help: status $status, or it offers what Windows has not"
  show_run
fi
for args in "map COM4 /dev/ttyACM0" "unmap COM4" "udev-rule --help"; do
  # shellcheck disable=SC2086 # the words of the command line
  run_cli $args
  if [ "$status" != 2 ] || ! grep -q "^kestrel-cli: ${args%% *} is for Linux, where .*; this system names its COM ports itself" "$work/err"; then
    fail "$args: status $status, or no word that it is for Linux"
    show_run
  fi
done

# Ctrl-C: Wine turns a SIGINT to the program into the console's CTRL_C_EVENT, so the stop
# takes the program's own Windows path. A scanner of its own for it, on a paced line (the
# transfer lasts long enough to be stopped) that leaves a minute between image and reports.
start_scanner COM6 --pace 115200 --report-delay 60000

# Runs kestrel-cli.exe in the background, sends SIGINT once stderr holds $1, and waits.
stop_cli_when() {
  local wanted=$1
  shift
  start_cli "$@"
  for _ in $(seq $((run_limit_s * 10))); do
    grep -q "$wanted" "$work/err" && break
    kill -0 "$cli_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT "$cli_pid" 2>/dev/null
  # A stop ends within the far end's answer and the cancel pause: 30 s is generous.
  run_limit_s=30 wait_cli
}

echo "case: Ctrl-C during the transfer cancels it, and the scanner is ready again at once"
big="$work/fw/big/_ZR3QUBXI.SY3"
make_image "$big" $((200 * 1024))
stop_cli_when " blocks" update --yes --port COM6 "$(windows_path "$big")"
if [ "$status" != 130 ] || ! grep -q '^kestrel-cli: stopping: ending the transfer' "$work/out" ||
   [ "$(tail -n1 "$work/out")" != "kestrel-cli: update cancelled" ] || [ -e "$work/saved-COM6.bin" ]; then
  fail "Ctrl-C in the transfer: status $status"
  show_run
fi
run_cli version --port COM6
if [ "$status" != 0 ]; then
  fail "after Ctrl-C in the transfer, the scanner did not answer: status $status"
  show_run
fi

echo "case: Ctrl-C while the scanner writes leaves it writing, and says so"
make_image "$image" $((20 * 1024 + 300))
stop_cli_when "scanner writing" update --yes --port COM6 "$(windows_path "$image")"
if [ "$status" != 5 ] || ! tail -n1 "$work/out" | grep -q '^kestrel-cli: update left writing: .*do not unplug it' ||
   ! cmp -s "$work/expected.bin" "$work/saved-COM6.bin"; then
  fail "Ctrl-C while the scanner writes: status $status"
  show_run
fi

finish
