#!/usr/bin/env bash
# kestrel-cli.exe under Wine on a real serial line: COM4 of the Wine prefix is a link to the
# pseudo-terminal of kestrel-sim from the native build, so the Win32 port calls run against
# Wine's serial driver end to end.
#   cli_serial_test.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Exit status 0 when every case passes, 1 when one fails, 77 (skipped) without a simulator.
set -u
cli=$1 sim=$2 wine=$3 prefix=$4

if [ ! -x "$sim" ]; then
  echo "skipped: no native kestrel-sim at '$sim' (./x build-windows builds it)"
  exit 77
fi
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
mkdir -p "$WINEPREFIX/dosdevices"

# Longest wait for the simulator's ready line, and for one run of kestrel-cli (the 15 s
# watch of a silent scanner and Wine's start-up besides).
ready_wait_s=15
run_limit_s=90

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-wine-serial.XXXXXX")
sim_pid=""
sim6_pid=""
made_links=()  # the dosdevices entries this script made, and only those are removed

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
cleanup() {
  stop_sim
  if [ -n "$sim6_pid" ]; then kill "$sim6_pid" 2>/dev/null; wait "$sim6_pid" 2>/dev/null; fi
  local link
  for link in "${made_links[@]}"; do rm -f "$link"; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Links COMn of the prefix to a device. A link left by an earlier run is replaced; a
# port the system itself mapped (a real device) is never touched.
link_port() {
  local entry="$WINEPREFIX/dosdevices/$1" target=$2
  if [ -e "$entry" ] && ! [ -L "$entry" ]; then
    echo "error: $entry exists and is no link" >&2
    exit 1
  fi
  ln -sfn "$target" "$entry"
  made_links+=("$entry")
}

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

# Runs kestrel-cli.exe with the arguments; stdout (CR taken out: the C run-time writes text
# mode) in $work/out, stderr in $work/err, the exit status in $status.
run_cli() {
  status=0
  timeout --kill-after=5 "$run_limit_s" "$wine" "$cli" "$@" </dev/null >"$work/out.raw" 2>"$work/err" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
}

show_run() {
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; grep -v 'wine32 is missing\|dpkg --add-architecture\|multiarch needs\|apt-get install wine32' "$work/err" | tail -20
  echo "---"
}

# The scanner: the simulator on a pseudo-terminal, its own link in a port directory of ours.
mkdir "$work/ports" "$work/fw"
KESTREL_PORT_DIR="$work/ports" "$sim" --port COM4 --version 4.21 --save "$work/saved.bin" \
  >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
ready=""
for _ in $(seq $((ready_wait_s * 10))); do
  ready=$(grep -m1 '^ready COM4 ' "$work/sim.out" || true)
  [ -n "$ready" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ready" ]; then
  echo "error: the simulated scanner did not start:" >&2
  cat "$work/sim.err" >&2
  exit 1
fi
device=${ready#ready COM4 }
link_port com4 "$device"
echo "scanner: kestrel-sim on $device, COM4 of $WINEPREFIX"

echo "case: the version check reads the scanner's version"
run_cli version --port COM4
expected=$'INFOMATION: ZR3 Current Infomation \n OS Version : 4.21\nkestrel-cli: version check completed'
if [ "$status" != 0 ] || [ "$(cat "$work/out")" != "$expected" ]; then
  fail "version: status $status"
  show_run
fi

echo "case: the update sends the image and the scanner keeps it"
image="$work/fw/_ZR3QUBXI.SY3"
size=$((20 * 1024 + 300))
head -c "$size" /dev/urandom >"$image"
# Into a file, not a pipe: a Wine program may leave Wine's services holding its output.
"$wine" winepath -w "$image" </dev/null >"$work/image.winpath" 2>/dev/null
run_cli update --yes --port COM4 "$(tr -d '\r' <"$work/image.winpath")"
# What the scanner keeps: the image, then 0x00 up to the block size (whole 1024-byte
# blocks; a 128-byte one for a remainder of 1 to 128 bytes).
rest=$((size % 1024))
padding=$(( rest == 0 ? 0 : rest <= 128 ? 128 - rest : 1024 - rest ))
cp "$image" "$work/expected.bin"
head -c "$padding" /dev/zero >>"$work/expected.bin"
if [ "$status" != 0 ] || ! grep -qx 'INFORMATION: Update completed.' "$work/out" ||
   [ "$(tail -n1 "$work/out")" != "kestrel-cli: update completed" ]; then
  fail "update: status $status"
  show_run
elif ! cmp -s "$work/expected.bin" "$work/saved.bin"; then
  fail "update: the scanner kept $(stat -c %s "$work/saved.bin" 2>/dev/null || echo no) bytes, not the $((size + padding)) of the image and its padding"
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

# Wine lists the ports its mount manager made (COM1 -> \Device\Serial0 for /dev/ttyS0), not
# the links made by hand above: what is listed depends on the machine.
echo "case: the port list shows the ports the system knows, and how many"
run_cli ports
listed=$(grep -c '^COM[0-9]* -> ' "$work/out")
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

# Ctrl-C: Wine turns a SIGINT to the program into the console's CTRL_C_EVENT, so the stop
# takes the program's own Windows path. A scanner of its own for it, on a paced line (the
# transfer lasts long enough to be stopped) that leaves a minute between image and reports.
KESTREL_PORT_DIR="$work/ports" "$sim" --port COM6 --pace 115200 --report-delay 60000 \
  --save "$work/saved6.bin" >"$work/sim6.out" 2>"$work/sim6.err" &
sim6_pid=$!
for _ in $(seq $((ready_wait_s * 10))); do
  grep -q '^ready COM6 ' "$work/sim6.out" && break
  sleep 0.1
done
link_port com6 "$(sed -n 's/^ready COM6 //p' "$work/sim6.out")"

# Runs kestrel-cli.exe in the background, sends SIGINT once stderr holds $1, and waits.
stop_cli_when() {
  local wanted=$1
  shift
  status=0
  "$wine" "$cli" "$@" </dev/null >"$work/out.raw" 2>"$work/err" &
  local pid=$!
  for _ in $(seq $((run_limit_s * 10))); do
    grep -q "$wanted" "$work/err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT "$pid" 2>/dev/null
  # A stop ends within the far end's answer and the cancel pause: 30 s is generous.
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null && echo "(still running 30 s after Ctrl-C: killed)"
  wait "$pid" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
}

echo "case: Ctrl-C during the transfer cancels it, and the scanner is ready again at once"
big="$work/fw/big/_ZR3QUBXI.SY3"
mkdir -p "$work/fw/big"
head -c $((200 * 1024)) /dev/urandom >"$big"
"$wine" winepath -w "$big" </dev/null >"$work/big.winpath" 2>/dev/null
stop_cli_when " blocks" update --yes --port COM6 "$(tr -d '\r' <"$work/big.winpath")"
if [ "$status" != 130 ] || ! grep -q '^kestrel-cli: stopping: ending the transfer' "$work/out" ||
   [ "$(tail -n1 "$work/out")" != "kestrel-cli: update cancelled" ] || [ -e "$work/saved6.bin" ]; then
  fail "Ctrl-C in the transfer: status $status"
  show_run
fi
run_cli version --port COM6
if [ "$status" != 0 ]; then
  fail "after Ctrl-C in the transfer, the scanner did not answer: status $status"
  show_run
fi

echo "case: Ctrl-C while the scanner writes leaves it writing, and says so"
stop_cli_when "scanner writing" update --yes --port COM6 "$(tr -d '\r' <"$work/image.winpath")"
if [ "$status" != 5 ] || ! tail -n1 "$work/out" | grep -q '^kestrel-cli: update left writing: .*do not unplug it' ||
   ! cmp -s "$work/expected.bin" "$work/saved6.bin"; then
  fail "Ctrl-C while the scanner writes: status $status"
  show_run
fi
stop_sim
if [ "$failures" != 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
