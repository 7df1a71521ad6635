# Sourced by the tests that run kestrel-cli.exe under Wine against simulated scanners: the
# scanners are kestrel-sim of the native build on pseudo-terminals, each linked as a COM port
# of the Wine prefix, so the Win32 port calls run against Wine's serial driver end to end.
#   . wine_scanners.sh KESTREL-CLI.EXE KESTREL-SIM WINE WINEPREFIX
# Sets cli, and everything wine_prefix.sh sets (sim, wine, work, a private folder removed at
# the end); exits 77 (skipped) without a simulator.
cli=$1
. "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh" "$2" "$3" "$4"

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

# Runs kestrel-cli.exe with the arguments, as run_wine.
run_cli() {
  run_wine "$cli" "$@"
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
