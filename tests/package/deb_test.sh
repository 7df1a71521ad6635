#!/usr/bin/env bash
# The Debian packages as a user gets them: unpacked into a scratch folder (dpkg -x, nothing is
# installed on the machine).
#   deb_test.sh CLI-DEB GUI-DEB
# - kestrel-cli: depends on no wxWidgets (nor GTK) library; its kestrel-cli reads the version of
#   its own kestrel-sim, with --json a record the schema takes; its bash completion, station
#   unit (systemd-analyze verify, where systemd is installed) and settings are there;
# - kestrel: depends on kestrel-cli of exactly its own version; holds the desktop program.
# Every process started here is ended by its PID; every wait is a bounded poll.
set -uo pipefail

CLI_DEB=${1:?the kestrel-cli .deb}
GUI_DEB=${2:?the kestrel .deb}
fail() { echo "FAIL: $*"; exit 1; }

for deb in "$CLI_DEB" "$GUI_DEB"; do [ -f "$deb" ] || fail "no package $deb"; done
WORK=$(mktemp -d)
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

version=$(dpkg-deb -f "$CLI_DEB" Version) || fail "no control file in $CLI_DEB"
[ "$(dpkg-deb -f "$CLI_DEB" Package)" = kestrel-cli ] || fail "$CLI_DEB is not the kestrel-cli package"
[ "$(dpkg-deb -f "$GUI_DEB" Package)" = kestrel ] || fail "$GUI_DEB is not the kestrel package"
[ "$(dpkg-deb -f "$GUI_DEB" Version)" = "$version" ] || fail "the two packages have different versions"
[ "$(basename "$CLI_DEB")" = "kestrel-cli_${version}_amd64.deb" ] || fail "$CLI_DEB does not carry its version $version in its name"
[ "$(basename "$GUI_DEB")" = "kestrel_${version}_amd64.deb" ] || fail "$GUI_DEB does not carry its version $version in its name"

# Depends, one package a line, without versions.
depends_of() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/ *|.*//'; }
cli_depends=$(dpkg-deb -f "$CLI_DEB" Depends)
gui_depends=$(dpkg-deb -f "$GUI_DEB" Depends)
depends_of "$CLI_DEB" | grep -qx libc6 || fail "kestrel-cli's Depends has no libc6: $cli_depends"
# The command-line programs carry the C++ runtime inside (they start once per scanner).
if depends_of "$CLI_DEB" | grep -qx 'libstdc++6'; then
  fail "kestrel-cli depends on libstdc++6, whose runtime its programs link in: $cli_depends"
fi
if depends_of "$CLI_DEB" | grep -Eq '^(libwx|libgtk|libx11)'; then
  fail "kestrel-cli depends on a graphical library: $cli_depends"
fi
depends_of "$GUI_DEB" | grep -q '^libwx' || fail "kestrel's Depends has no wxWidgets library: $gui_depends"
[[ ",$gui_depends," == *", kestrel-cli (= $version),"* || ",$gui_depends," == *",kestrel-cli (= $version),"* ]] ||
  fail "kestrel does not depend on kestrel-cli (= $version): $gui_depends"

ROOT=$WORK/root
dpkg -x "$CLI_DEB" "$ROOT" || fail "dpkg -x $CLI_DEB"
for file in usr/bin/kestrel-cli usr/bin/kestrel-sim \
            usr/share/doc/kestrel-cli/copyright usr/share/doc/kestrel-cli/report-schema.json \
            usr/share/man/man1/kestrel-cli.1.gz usr/share/man/man1/kestrel-sim.1.gz \
            usr/share/bash-completion/completions/kestrel-cli \
            lib/systemd/system/kestrel-station.service etc/default/kestrel-station; do
  [ -f "$ROOT/$file" ] || fail "kestrel-cli has no /$file"
done
[ ! -e "$ROOT/usr/bin/kestrel" ] || fail "kestrel-cli holds the desktop program"
dpkg-deb --ctrl-tarfile "$CLI_DEB" | tar -xO ./conffiles 2>/dev/null | grep -qx /etc/default/kestrel-station ||
  fail "/etc/default/kestrel-station is no conffile"
GUI_ROOT=$WORK/gui
dpkg -x "$GUI_DEB" "$GUI_ROOT" || fail "dpkg -x $GUI_DEB"
for file in usr/bin/kestrel usr/share/applications/kestrel.desktop usr/share/icons/hicolor/48x48/apps/kestrel.png \
            usr/share/doc/kestrel/copyright usr/share/man/man1/kestrel.1.gz; do
  [ -f "$GUI_ROOT/$file" ] || fail "kestrel has no /$file"
done
# Both can be installed together: no file in both.
comm -12 <(dpkg-deb -c "$CLI_DEB" | awk '$1 !~ /^d/ {print $6}' | sort) \
         <(dpkg-deb -c "$GUI_DEB" | awk '$1 !~ /^d/ {print $6}' | sort) | grep . &&
  fail "files in both packages"

shown=$("$ROOT/usr/bin/kestrel-cli" --version) || fail "kestrel-cli --version failed"
[ "$shown" = "kestrel-cli $version" ] || fail "kestrel-cli --version says '$shown', the package is $version"

# The completion: loads, and completes a command and an option.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  completed=$(bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
                       COMPREPLY=(); _kestrel_cli kestrel-cli "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"; echo "${COMPREPLY[*]}"; }
    complete_words kestrel-cli up
    complete_words kestrel-cli update --y' _ "$ROOT/usr/share/bash-completion/completions/kestrel-cli")
  [ "$completed" = $'update\n--yes' ] || fail "the bash completion completed: $completed"
else
  echo "SKIP: the bash completion's run (bash-completion is not installed)"
fi

# The station's unit, as systemd reads it: a copy that starts the unpacked kestrel-cli (verify
# checks that the program is there), with nothing to say. Its manual page is the package's,
# checked above, not the machine's.
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/kestrel-cli|$ROOT/usr/bin/kestrel-cli|" "$ROOT/lib/systemd/system/kestrel-station.service" \
    >"$WORK/kestrel-station.service"
  verify=$(systemd-analyze verify --man=no "$WORK/kestrel-station.service" 2>&1) || fail "systemd-analyze verify: $verify"
  [ -z "$verify" ] || fail "systemd-analyze verify has something to say: $verify"
else
  echo "SKIP: systemd-analyze verify of kestrel-station.service (systemd is not installed)"
fi

# The packaged simulator and front end, on a port directory of the test's own.
export KESTREL_PORT_DIR=$WORK/ports
: >"$WORK/sim.out"  # there before the first look, however late the simulator starts
"$ROOT/usr/bin/kestrel-sim" --version 9.87 >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM_PID=$!
for ((i = 0; i < 100; i++)); do
  grep -q '^ready ' "$WORK/sim.out" && break
  sleep 0.05
done
grep -q '^ready COM4 ' "$WORK/sim.out" || fail "the packaged kestrel-sim did not start: $(cat "$WORK/sim.err")"

out=$(timeout 60 "$ROOT/usr/bin/kestrel-cli" version </dev/null 2>"$WORK/cli.err")
status=$?
expected=$'INFOMATION: ZR3 Current Infomation \r\n OS Version : 9.87\nkestrel-cli: version check completed'
[ "$status" = 0 ] || fail "the packaged kestrel-cli exited with $status: $out $(cat "$WORK/cli.err")"
[ "$out" = "$expected" ] || fail "the packaged kestrel-cli showed: $out"

timeout 60 "$ROOT/usr/bin/kestrel-cli" version --json </dev/null >"$WORK/record.json" 2>"$WORK/cli.err" ||
  fail "kestrel-cli version --json: $(cat "$WORK/cli.err")"
/usr/bin/python3 - "$ROOT/usr/share/doc/kestrel-cli/report-schema.json" "$WORK/record.json" <<'PY' || fail "the packaged kestrel-cli's record"
import json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
lines = open(sys.argv[2]).read().splitlines()
assert len(lines) == 1, lines
record = json.loads(lines[0])
jsonschema.validate(record, schema, cls=jsonschema.Draft202012Validator)
assert record["outcome"] == "completed" and record["version_before"] == "9.87", record
PY
echo "PASS: $(basename "$CLI_DEB") and $(basename "$GUI_DEB") unpacked; kestrel-cli $version read the version of its kestrel-sim, as text and as a record"
