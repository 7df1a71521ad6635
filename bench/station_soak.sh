#!/usr/bin/env bash
# A soak of kestrel-cli station: N simulated scanners plug themselves in (LANES at a time),
# are updated, restart on their new OS, are checked and go again. Every STEP cycles the
# station's resident memory and open descriptors are sampled; at the end its records are
# counted, and for every record that is not a completed update the log of that scanner (every
# command it took, each line with the time it was written) is shown, beside the station's.
# Usage: bench/station_soak.sh BUILD_DIR N [LANES] [STEP]
set -euo pipefail
build=${1:?build folder}
cycles=${2:?number of plug cycles}
lanes=${3:-4}
step=${4:-50}
cli=$build/tools/kestrel-cli
sim=$build/tools/kestrel-sim
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-station-soak-XXXXXX")
# The folder stays when a record is not a completed update, for its logs.
trap 'kill "$station" 2>/dev/null || true; [ -n "${keep:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/system/dev" "$work/system/sys/class/tty" "$work/ports" "$work/scanners"
head -c 3000 /dev/urandom >"$work/_ZR3QUBXI.SY3"
export KESTREL_SYSTEM_ROOT=$work/system KESTREL_PORT_DIR=$work/ports

# Each line of a log with the time it was written (seconds since the epoch, to the millisecond).
stamp() { perl -MTime::HiRes=time -ne '$| = 1; printf "%.3f %s", time, $_'; }

# Through a named pipe: a process substitution would leave one more descriptor in the station.
mkfifo "$work/station.fifo"
stamp <"$work/station.fifo" >"$work/station.log" &
"$cli" station --json "$work/_ZR3QUBXI.SY3" >"$work/records.jsonl" 2>"$work/station.fifo" &
station=$!
until grep -q "waiting for scanners" "$work/station.log" 2>/dev/null; do sleep 0.1; done

# Samples once the station has made the records of the cycles so far (it is waiting again).
sample() {
  local rss fds
  until [ "$(wc -l <"$work/records.jsonl")" -ge "$1" ]; do sleep 0.2; done
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$station/status")
  fds=$(ls "/proc/$station/fd" | wc -l)
  printf '%6d cycles  VmRSS %6d kB  descriptors %3d  records %d\n' "$1" "$rss" "$fds" \
    "$(wc -l <"$work/records.jsonl")"
}

sample 0
start=$(date +%s)
sims=()
for ((i = 1; i <= cycles; i++)); do
  # A scanner whose update failed stays plugged in; two minutes bound every one.
  timeout 120 "$sim" --plug-into "$work/system" --usb-serial "SOAK$i" --report-delay 0 --come-back-as 2.00 \
    --come-back-after 100 --leave-after-check --verbose > >(stamp >"$work/scanners/SOAK$i.log") 2>&1 &
  sims+=($!)
  if ((i % lanes == 0 || i == cycles)); then
    wait "${sims[@]}"
    sims=()
  fi
  if ((i % step == 0)); then sample "$i"; fi
done
sample "$cycles"
kill -TERM "$station"  # a script's background job ignores SIGINT
wait "$station" || status=$?
echo "station exit status ${status:-0}; $(($(date +%s) - start)) s"
grep -o '"outcome":"[a-z-]*"' "$work/records.jsonl" | sort | uniq -c
# Every record that is not a completed update, whole, with its scanner's log and what the
# station said of its device.
{ grep -v '"outcome":"completed"' "$work/records.jsonl" || true; } | while read -r record; do
  echo "$record"
  serial=$(echo "$record" | grep -o '"serial":"[^"]*"' | cut -d'"' -f4)
  device=$(echo "$record" | grep -o '"device":"[^"]*"' | cut -d'"' -f4)
  echo "--- the scanner's log ($serial):"
  cat "$work/scanners/$serial.log"
  echo "--- the station on $device around then:"
  grep -F "$device" "$work/station.log" | tail -8
done
tail -2 "$work/station.log"
if grep -qv '"outcome":"completed"' "$work/records.jsonl"; then
  keep=1
  echo "the logs are kept in $work"
fi
