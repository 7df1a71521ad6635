#!/usr/bin/env bash
# The desktop program kestrel.exe under Wine on Xvfb, in Wine's virtual desktop with Wine's
# own fonts: the main dialog appears with its title; the About item's command (id 16, the
# command the system menu sends for it) opens the About box; OK closes it; the close box's
# command ends the program with status 0. Screenshots go to SHOTS.
#   kestrel_exe_smoke.sh WINE PREFIX KESTREL_EXE PROBE_EXE SHOTS
# Exit 77 (skipped) without xvfb-run.
set -u
wine=$1 prefix=$2 program=$3 probe=$4 shots=$5

if [ -z "${KESTREL_SMOKE_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is not installed"; exit 77; }
  KESTREL_SMOKE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
program_pid=""
finish() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid" 2>/dev/null; fi
  # The prefix is this test's own: its server goes with the run.
  wineserver -k 2>/dev/null || true
}
trap finish EXIT
fail() { echo "FAIL: $*"; exit 1; }
probe() { "$wine" "$probe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
shot() { command -v import >/dev/null && import -display "$DISPLAY" -window root "$shots/$1.png" 2>/dev/null || true; }

# A prefix of its own (the unit tests' prefix has no display driver): a virtual desktop, Wine's
# fonts where Wine looks for them, and a face for the one the templates name.
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  "$wine" wineboot -i >/dev/null 2>&1 || fail "could not make the Wine prefix"
fi
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Meiryo UI" /d Tahoma /f >/dev/null 2>&1
mkdir -p "$prefix/drive_c/windows/Fonts" "$shots"
for font in /usr/share/wine/fonts/*.ttf; do
  [ -e "$font" ] && ln -sf "$font" "$prefix/drive_c/windows/Fonts/"
done
# The desktop is made when the session starts: settle the settings before it does.
wineserver -w 2>/dev/null || true

"$wine" "$program" >/dev/null 2>&1 &
program_pid=$!

main=$(probe wait Kestrel 60) || fail "the main dialog did not appear"
echo "main dialog: $main"
case $main in *"class=#32770"*) ;; *) fail "the main window is not a dialog: $main" ;; esac
sleep 0.5  # let the desktop paint for the picture
shot windows-main

probe syscommand Kestrel 16 || fail "could not send the About command"
about=$(probe wait "About Kestrel" 20) || fail "the About box did not open on command 16"
echo "About box: $about"
disabled=$(probe wait Kestrel 1) || fail "the main dialog went away under the About box"
case $disabled in *"enabled=0"*) ;; *) fail "the main dialog takes input under the modal About box" ;; esac
sleep 0.5
shot windows-about
probe command "About Kestrel" 1 || fail "could not press OK"
probe gone "About Kestrel" 10 || fail "the About box did not close on OK"

probe syscommand Kestrel 61536 || fail "could not send the close command"  # SC_CLOSE
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on the close command"
wait "$program_pid"
status=$?
program_pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "PASS: kestrel.exe under Wine"
