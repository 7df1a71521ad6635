#!/usr/bin/env bash
# Ctrl-C for kestrel-cli.exe under Wine during transfers to three simulated scanners at once
# (Ctrl-C on one port: cli_serial_test.sh).
#
# The Ctrl-C is the one Wine makes of a SIGINT to the program's process: Wine runs the
# program's console control handlers for it, as Windows does for a Ctrl-C typed at the
# console (a pseudo-terminal as Wine's console delivers a typed Ctrl-C the same way, measured
# by hand). On three ports, the runs have consoles of their own: the Ctrl-C reaches the first
# kestrel-cli.exe alone, and it passes the request on to each run.
#   cli_stop_test.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Exit status 0 when every case passes, 1 when one fails, 77 (skipped) without a simulator.
set -u
. "$(dirname "$0")/wine_scanners.sh"

# A stop ends within the far end's answer and the cancel pause of each run: generous.
stop_limit_s=60

# As fast as a real line at 115200 bit/s: 200 KiB take about 18 s, time to step in.
for port in COM4 COM5 COM6; do start_scanner "$port" --pace 115200; done
image="$work/fw/_ZR3QUBXI.SY3"
make_image "$image" $((200 * 1024))
image_path=$(windows_path "$image")

# The scanner on PORT answers at once, so its reception ended with the transfer: the cancel
# sequence reached it, and the port was closed (else the scanner would still be receiving).
ready_again() {
  run_cli version --port "$1"
  [ "$status" = 0 ] && [ "$(tail -n1 "$work/out")" = "kestrel-cli: version check completed" ]
}

echo "case: Ctrl-C during an update on three ports reaches every port's run once, and the table says so"
start_cli update --yes --port COM4 --port COM5 --port COM6 "$image_path"
started=yes
# Every run is under way: each has shown a progress line.
for port in COM4 COM5 COM6; do
  for _ in $(seq $((run_limit_s * 10))); do
    grep -q "^$port: .* blocks" "$work/err" && break
    sleep 0.1
  done
  grep -q "^$port: .* blocks" "$work/err" || started=no
done
if [ "$started" != yes ]; then
  fail "the transfers did not start"
  kill -KILL "$cli_pid" 2>/dev/null
  wait_cli
  show_run
else
  kill -INT "$cli_pid"
  run_limit_s=$stop_limit_s wait_cli
  cancelled=$(grep -cE '^COM[456] +update cancelled +' "$work/out")
  if [ "$status" != 130 ] || [ "$cancelled" != 3 ] || [ "$(tail -n1 "$work/out")" != "kestrel-cli: update cancelled" ]; then
    fail "three ports: exit status $status, $cancelled of 3 rows 'update cancelled'"
    show_run
  fi
  # Each run heard the request once: it stopped its transfer, and was not asked again.
  for port in COM4 COM5 COM6; do
    [ "$(grep -c "^$port: kestrel-cli: stopping: " "$work/out")" = 1 ] || fail "three ports: $port did not stop its transfer once"
  done
  grep -q 'asked again: ended at once' "$work/out" && fail "three ports: a run heard the request twice"
  for port in COM4 COM5 COM6; do
    ready_again "$port" || { fail "three ports: the scanner on $port is not ready again at once"; show_run; }
    [ -e "$work/saved-$port.bin" ] && fail "three ports: the scanner on $port kept an image"
  done
fi

finish
