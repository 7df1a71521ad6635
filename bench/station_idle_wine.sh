#!/usr/bin/env bash
# What an idle kestrel-cli.exe station costs under Wine: the station waits with no scanner
# plugged in for SECONDS (default 120), and the processor time of its own process (all its
# threads) and of the prefix's wineserver over that span is printed, in seconds and in
# seconds a second, with wineserver's time over as long a span before the station started
# (Wine's services alone) beside it. Wine's other processes (services, winedevice) run whether
# or not the station does and are left out.
#   bench/station_idle_wine.sh WINDOWS_BUILD_DIR [SECONDS]
# Runs in WINDOWS_BUILD_DIR/wine-prefix (./x test-windows makes it), with a wineserver of its
# own that it ends afterwards.
set -u
build=$(cd "$1" && pwd)
seconds=${2:-120}
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$WINEPREFIX/.kestrel-prefix-ready" ] || { echo "no Wine prefix at $WINEPREFIX (./x test-windows makes it)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-station-idle-XXXXXX")
station=""
cleanup() {
  if [ -n "$station" ]; then kill -INT "$station" 2>/dev/null; wait "$station" 2>/dev/null; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineserver -p >/dev/null 2>&1
wine cmd /c exit >/dev/null 2>&1 || true  # Wine's own services up before the station starts

# The prefix's wineserver: the one whose working folder is the server folder of this prefix,
# named after the prefix's device and inode (in /tmp/.wine-UID, or a folder Debian's Wine makes).
server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
server=""
for exe in /proc/[0-9]*/exe; do
  pid=${exe#/proc/}; pid=${pid%/exe}
  [[ "$(readlink "$exe" 2>/dev/null)" == *wineserver* ]] || continue
  [[ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" == */"$server_dir" ]] && server=$pid && break
done
[ -n "$server" ] || { echo "cannot find the wineserver of $WINEPREFIX" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system, all threads
hz=$(getconf CLK_TCK)
# wineserver's own share, with Wine's services alone, over the same span: subtracted below.
sleep 5
base0=$(ticks "$server")
sleep "$seconds"
base1=$(ticks "$server")

head -c 4096 /dev/urandom >"$work/_ZR3QUBXI.SY3"
(cd "$work" && exec wine "$build/tools/kestrel-cli.exe" station --json _ZR3QUBXI.SY3 </dev/null >"$work/records" 2>"$work/log") &
station=$!
until tr -d '\r' <"$work/log" | grep -q "waiting for scanners"; do
  kill -0 "$station" 2>/dev/null || { cat "$work/log" >&2; exit 1; }
  sleep 0.2
done
sleep 5  # past the start-up

station0=$(ticks "$station") server0=$(ticks "$server")
sleep "$seconds"
station1=$(ticks "$station") server1=$(ticks "$server")
awk -v s="$((station1 - station0))" -v w="$((server1 - server0))" -v b="$((base1 - base0))" -v hz="$hz" -v t="$seconds" 'BEGIN {
  printf "idle station under Wine, %d s: kestrel-cli.exe %.2f s (%.5f s/s); wineserver %.2f s (%.5f s/s), %.2f s (%.5f s/s) without the station\n",
         t, s / hz, s / hz / t, w / hz, w / hz / t, b / hz, b / hz / t }'
