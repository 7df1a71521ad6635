# Sourced by every test that runs Windows programs under Wine beside simulated scanners: the
# Wine settings, a private work folder (removed at the end with everything the test started
# and linked), and simulated scanners of the native build on pseudo-terminals, each linked as
# a COM port of the Wine prefix.
#   . wine_prefix.sh KESTREL-SIM WINE WINEPREFIX
# Sets sim, wine, work, ready_wait_s and run_limit_s (a test may raise it); exits 77 (skipped)
# without a simulator. Offers start_scanner, plug_scanner, link_port, run_wine, windows_path,
# wait_for_text, fail, show_run and finish.
sim=$1 wine=$2
export WINEPREFIX=$3

if [ ! -x "$sim" ]; then
  echo "skipped: no native kestrel-sim at '$sim' (./x build-windows builds it)"
  exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
mkdir -p "$WINEPREFIX/dosdevices"

# Longest wait for a simulator's ready line, and for one run of a Windows program (the 15 s
# watch of a silent scanner and Wine's start-up besides).
ready_wait_s=15
run_limit_s=90

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-wine-test.XXXXXX")
mkdir "$work/ports"
sim_pids=()
made_links=()  # the dosdevices entries this script made, and only those are removed

stop_sims() {
  local pid
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sim_pids=()
}
# What the test started, linked and wrote goes. A test with more to take away sets its own
# EXIT trap and calls this from it.
cleanup() {
  stop_sims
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

# Ends the script with the verdict of its cases.
finish() {
  stop_sims
  if [ "$failures" != 0 ]; then
    echo "$failures case(s) failed"
    exit 1
  fi
  echo "all cases passed"
  exit 0
}

# link_port comN DEVICE: COMn of the prefix linked to a device. A link left by an earlier run
# is replaced; a port the system itself mapped (a real device) is never touched.
link_port() {
  local entry="$WINEPREFIX/dosdevices/$1" target=$2
  if [ -e "$entry" ] && ! [ -L "$entry" ]; then
    echo "error: $entry exists and is no link" >&2
    exit 1
  fi
  ln -sfn "$target" "$entry"
  made_links+=("$entry")
}

# first_line_of_sim PID FILE PATTERN: the first line of FILE that matches PATTERN, once a
# simulator (process PID) has written it; empty when the simulator ends first or none comes
# within ready_wait_s.
first_line_of_sim() {
  local pid=$1 file=$2 pattern=$3 line=""
  for _ in $(seq $((ready_wait_s * 10))); do
    line=$(grep -m1 "$pattern" "$file" || true)
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$line"
}

# await_sim PID NAME PATTERN WHAT: the simulator just started (process PID, its output in
# $work/sim-NAME.out and .err) is stopped at the end; its first line that matches PATTERN goes
# into $sim_line. When none comes, its errors are shown as those of "the simulated scanner
# WHAT" and the test ends.
await_sim() {
  local pid=$1 name=$2 pattern=$3 what=$4
  sim_pids+=("$pid")
  sim_line=$(first_line_of_sim "$pid" "$work/sim-$name.out" "$pattern")
  if [ -z "$sim_line" ]; then
    echo "error: the simulated scanner $what:" >&2
    cat "$work/sim-$name.err" >&2
    exit 1
  fi
}

# start_scanner COMn [kestrel-sim options...]: a simulated scanner, COMn of the prefix linked
# to its pseudo-terminal (in $scanner_device); what it receives is kept in $work/saved-COMn.bin.
start_scanner() {
  local port=$1
  shift
  KESTREL_PORT_DIR="$work/ports" "$sim" --port "$port" --save "$work/saved-$port.bin" "$@" \
    >"$work/sim-$port.out" 2>"$work/sim-$port.err" &
  await_sim $! "$port" "^ready $port " "on $port did not start"
  scanner_device=${sim_line#ready $port }
  link_port "$(echo "$port" | tr '[:upper:]' '[:lower:]')" "$scanner_device"
  echo "scanner: kestrel-sim on $scanner_device, $port of $WINEPREFIX"
}

# Runs a Windows program (a path of either system) with the arguments; stdout (CR taken out:
# the C run-time writes text mode) in $work/out, stderr in $work/err, the exit status in
# $status. Into files, not pipes: a Wine program may leave Wine's services holding its output.
run_wine() {
  status=0
  timeout --kill-after=5 "$run_limit_s" "$wine" "$@" </dev/null >"$work/out.raw" 2>"$work/err" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
}

# plug_scanner NAME [kestrel-sim options...]: a simulated scanner that plugs itself into the
# prefix as the first free COM port (kestrel-sim --plug-into, which makes and removes the
# link itself); waits until it is plugged in and sets $plugged to its port name. Its output
# is in $work/sim-NAME.out.
plug_scanner() {
  local name=$1
  shift
  "$sim" --plug-into "$WINEPREFIX" "$@" >"$work/sim-$name.out" 2>"$work/sim-$name.err" &
  await_sim $! "$name" "^plugged " "$name did not plug in"
  plugged=$(echo "$sim_line" | cut -d' ' -f2)
  # Should the simulator end without taking its link away, the link goes at the end.
  made_links+=("$WINEPREFIX/dosdevices/$(echo "$plugged" | tr '[:upper:]' '[:lower:]')")
  echo "scanner $name: kestrel-sim plugged in as $plugged of $WINEPREFIX"
}

# The Windows path of a file.
windows_path() {
  "$wine" winepath -w "$1" </dev/null >"$work/winpath" 2>/dev/null
  tr -d '\r' <"$work/winpath"
}

# wait_for_text FILE TEXT: true once FILE holds TEXT, false after the run's limit.
wait_for_text() {
  local i
  for i in $(seq $((run_limit_s * 10))); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

show_run() {
  echo "--- stdout"; cat "$work/out"
  echo "--- stderr"; grep -v 'wine32 is missing\|dpkg --add-architecture\|multiarch needs\|apt-get install wine32' "$work/err" | tail -20
  echo "---"
}
