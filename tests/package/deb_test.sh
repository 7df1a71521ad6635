#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a scratch folder (dpkg -x, nothing is
# installed on the machine), its kestrel-cli reads the version of its own kestrel-sim.
#   deb_test.sh DEB
# Every process started here is ended by its PID; every wait is a bounded poll.
set -uo pipefail

DEB=${1:?the .deb}
fail() { echo "FAIL: $*"; exit 1; }

[ -f "$DEB" ] || fail "no package $DEB"
WORK=$(mktemp -d)
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

version=$(dpkg-deb -f "$DEB" Version) || fail "no control file in $DEB"
[ "$(basename "$DEB")" = "kestrel_${version}_amd64.deb" ] || fail "$DEB does not carry its version $version in its name"
depends=$(dpkg-deb -f "$DEB" Depends)
for library in libc6 libstdc++6 libwx; do
  [[ "$depends" == *"$library"* ]] || fail "Depends has no $library: $depends"
done

ROOT=$WORK/root
dpkg -x "$DEB" "$ROOT" || fail "dpkg -x $DEB"
for file in usr/bin/kestrel usr/bin/kestrel-cli usr/bin/kestrel-sim \
            usr/share/applications/kestrel.desktop usr/share/icons/hicolor/48x48/apps/kestrel.png \
            usr/share/doc/kestrel/copyright usr/share/doc/kestrel/README.md \
            usr/share/man/man1/kestrel.1.gz usr/share/man/man1/kestrel-cli.1.gz \
            usr/share/man/man1/kestrel-sim.1.gz; do
  [ -f "$ROOT/$file" ] || fail "the package has no /$file"
done

shown=$("$ROOT/usr/bin/kestrel-cli" --version) || fail "kestrel-cli --version failed"
[ "$shown" = "kestrel-cli $version" ] || fail "kestrel-cli --version says '$shown', the package is $version"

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
echo "PASS: $(basename "$DEB") unpacked; its kestrel-cli $version read the version of its kestrel-sim"
