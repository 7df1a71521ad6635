# Sourced by the tests that run kestrel-cli.exe under Wine against simulated scanners: the
# scanners are kestrel-sim of the native build on pseudo-terminals, each linked as a COM port
# of the Wine prefix, so the Win32 port calls run against Wine's serial driver end to end.
#   . wine_scanners.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Sets cli, sim, wine, work (a private folder, removed at the end); exits 77 (skipped)
# without a simulator.
cli=$1 sim=$2 wine=$3
export WINEPREFIX=$4

if [ ! -x "$sim" ]; then
  echo "skipped: no native kestrel-sim at '$sim' (./x build-windows builds it)"
  exit 77
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
mkdir -p "$WINEPREFIX/dosdevices"

# Longest wait for a simulator's ready line, and for one run of kestrel-cli (the 15 s watch
# of a silent scanner and Wine's start-up besides).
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

# start_scanner COMn [kestrel-sim options...]: a simulated scanner, COMn of the prefix linked
# to its pseudo-terminal; what it receives is kept in $work/saved-COMn.bin.
start_scanner() {
  local port=$1 ready="" pid
  shift
  KESTREL_PORT_DIR="$work/ports" "$sim" --port "$port" --save "$work/saved-$port.bin" "$@" \
    >"$work/sim-$port.out" 2>"$work/sim-$port.err" &
  pid=$!
  sim_pids+=("$pid")
  for _ in $(seq $((ready_wait_s * 10))); do
    ready=$(grep -m1 "^ready $port " "$work/sim-$port.out" || true)
    [ -n "$ready" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$ready" ]; then
    echo "error: the simulated scanner on $port did not start:" >&2
    cat "$work/sim-$port.err" >&2
    exit 1
  fi
  link_port "$(echo "$port" | tr '[:upper:]' '[:lower:]')" "${ready#ready $port }"
  echo "scanner: kestrel-sim on ${ready#ready $port }, $port of $WINEPREFIX"
}

# plug_scanner NAME [kestrel-sim options...]: a simulated scanner that plugs itself into the
# prefix as the first free COM port (kestrel-sim --plug-into, which makes and removes the
# link itself); waits until it is plugged in and sets $plugged to its port name. Its output
# is in $work/sim-NAME.out.
plug_scanner() {
  local name=$1 line="" pid
  shift
  "$sim" --plug-into "$WINEPREFIX" "$@" >"$work/sim-$name.out" 2>"$work/sim-$name.err" &
  pid=$!
  sim_pids+=("$pid")
  for _ in $(seq $((ready_wait_s * 10))); do
    line=$(grep -m1 "^plugged " "$work/sim-$name.out" || true)
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$line" ]; then
    echo "error: the simulated scanner $name did not plug in:" >&2
    cat "$work/sim-$name.err" >&2
    exit 1
  fi
  plugged=$(echo "$line" | cut -d' ' -f2)
  # Should the simulator end without taking its link away, the link goes at the end.
  made_links+=("$WINEPREFIX/dosdevices/$(echo "$plugged" | tr '[:upper:]' '[:lower:]')")
  echo "scanner $name: kestrel-sim plugged in as $plugged of $WINEPREFIX"
}

# The Windows path of a file.
# Into a file, not a pipe: a Wine program may leave Wine's services holding its output.
windows_path() {
  "$wine" winepath -w "$1" </dev/null >"$work/winpath" 2>/dev/null
  tr -d '\r' <"$work/winpath"
}

# make_image FILE SIZE: random bytes; $work/expected.bin then holds what a scanner keeps of
# them: the image, then 0x00 up to the block size (whole 1024-byte blocks; a 128-byte one
# for a remainder of 1 to 128 bytes).
make_image() {
  local file=$1 size=$2 rest padding
  mkdir -p "$(dirname "$file")"
  head -c "$size" /dev/urandom >"$file"
  rest=$((size % 1024))
  padding=$(( rest == 0 ? 0 : rest <= 128 ? 128 - rest : 1024 - rest ))
  cp "$file" "$work/expected.bin"
  head -c "$padding" /dev/zero >>"$work/expected.bin"
}

# Runs kestrel-cli.exe with the arguments; stdout (CR taken out: the C run-time writes text
# mode) in $work/out, stderr in $work/err, the exit status in $status.
run_cli() {
  status=0
  timeout --kill-after=5 "$run_limit_s" "$wine" "$cli" "$@" </dev/null >"$work/out.raw" 2>"$work/err" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
}

# Starts kestrel-cli.exe with the arguments in the background, as run_cli writes; its process
# id (Wine's process of the program itself: /usr/bin/wine ends in exec) in $cli_pid.
start_cli() {
  "$wine" "$cli" "$@" </dev/null >"$work/out.raw" 2>"$work/err" &
  cli_pid=$!
}

# Waits for the background kestrel-cli.exe to end (at most the run's limit); $status as run_cli.
wait_cli() {
  local waited=0
  while kill -0 "$cli_pid" 2>/dev/null && [ "$waited" -lt $((run_limit_s * 10)) ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$cli_pid" 2>/dev/null; then
    kill -KILL "$cli_pid" 2>/dev/null || true
  fi
  status=0
  wait "$cli_pid" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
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
