#!/usr/bin/env bash
# kestrel-cli.exe station under Wine: two simulated scanners plug themselves in as COM ports
# of the prefix, one after the other; each is updated, restarts on its new OS, and is checked
# again; then a Ctrl-C ends the station with its summary.
#
# Wine tells a program nothing when a dosdevices link comes or goes: the station finds them by
# listing the ports again every 4 s. A scanner's restart is kept well over that here
# (--come-back-after), so that the station sees it go.
#   cli_station_test.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Exit status 0 when every case passes, 1 when one fails, 77 (skipped) without a simulator.
set -u
. "$(dirname "$0")/wine_scanners.sh"

restart_ms=10000
image="$work/fw/_ZR3QUBXI.SY3"
make_image "$image" $((64 * 1024))
image_path=$(windows_path "$image")

# The station's record for PORT (one JSON object a line on stdout), or nothing.
record_of() {
  tr -d '\r' <"$work/out.raw" | grep -F "\"port\":\"$1\"" || true
}

# wait_for_record PORT: true once the station wrote a record for PORT.
wait_for_record() {
  local i
  for i in $(seq $((run_limit_s * 10))); do
    [ -n "$(record_of "$1")" ] && return 0
    kill -0 "$cli_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# check_record PORT: the update of the scanner on PORT completed, 1.00 before, 2.00 after.
check_record() {
  local record
  record=$(record_of "$1")
  for field in '"command":"station"' '"outcome":"completed"' '"version_before":"1.00"' '"version_after":"2.00"'; do
    case "$record" in
      *"$field"*) ;;
      *) fail "the record of $1 lacks $field: $record"; return ;;
    esac
  done
}

echo "case: two scanners arriving one after another are each updated and checked after their restart"
start_cli station --json "$image_path"
if ! wait_for_text "$work/err" "waiting for scanners"; then
  fail "the station did not start"
  kill -KILL "$cli_pid" 2>/dev/null
  wait_cli
  show_run
  finish
fi

# Each stays plugged in once back: the second cannot take the first one's name.
plug_scanner first --come-back-as 2.00 --come-back-after "$restart_ms"
first=$plugged
wait_for_record "$first" || fail "no record for the first scanner ($first)"
check_record "$first"

plug_scanner second --come-back-as 2.00 --come-back-after "$restart_ms"
second=$plugged
[ "$second" != "$first" ] || fail "both scanners were plugged in as $first"
wait_for_record "$second" || fail "no record for the second scanner ($second)"
check_record "$second"

echo "case: Ctrl-C ends the waiting station with its summary"
kill -INT "$cli_pid"
wait_cli
records=$(grep -c '"record":"run"' "$work/out")
summary=$(tr -d '\r' <"$work/err" | grep -F "station stopped:" || true)
if [ "$status" != 130 ] || [ "$records" != 2 ] ||
  [ "$summary" != "kestrel-cli: station stopped: 2 updated, 0 failed, 0 already up to date, 0 not scanners, 0 cancelled" ] ||
  [ "$(tr -d '\r' <"$work/err" | tail -n1)" != "kestrel-cli: station cancelled" ]; then
  fail "the stop: exit status $status, $records records, summary '$summary'"
  show_run
fi

finish
