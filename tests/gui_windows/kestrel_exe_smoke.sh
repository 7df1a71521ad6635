#!/usr/bin/env bash
# The desktop program kestrel.exe under Wine on Xvfb, in Wine's virtual desktop with Wine's
# own fonts: the main dialog appears with its title; the About item's command (id 16, the
# command the system menu sends for it) opens the About box, centred on the main dialog; OK
# closes it. With a simulated scanner on COM4 (a link in the prefix to kestrel-sim's
# pseudo-terminal): a whole update through the version box, the question, the file dialog,
# the progress dialog and the wait notice to "Update completed.", and with the scanner gone
# "Check Ver." ends in an error box. The close box's command ends the program with status 0.
# A picture of each window goes to SHOTS (windows-WINDOW.png).
#   kestrel_exe_smoke.sh WINE PREFIX KESTREL_EXE PROBE_EXE SHOTS [KESTREL_SIM]
# Exit 77 (skipped) without xvfb-run.
set -u
wine=$1 prefix=$2 program=$3 probe=$4 shots=$5 sim=${6:-}

if [ -z "${KESTREL_SMOKE_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "skipped: xvfb-run is not installed"; exit 77; }
  KESTREL_SMOKE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
program_pid="" sim_pid=""
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-exe-smoke.XXXXXX")
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
finish() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid" 2>/dev/null; fi
  stop_sim
  rm -f "$prefix/dosdevices/com4"
  rm -rf "$work"
  # The prefix is this test's own: its server goes with the run.
  wineserver -k 2>/dev/null || true
}
trap finish EXIT
fail() { echo "FAIL: $*"; exit 1; }
probe() { "$wine" "$probe" "$@" | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# shot NAME FOUND: a picture of the window that `probe wait` found (its size and place on the
# screen), cut out of the screen.
shot() {
  command -v import >/dev/null || return 0
  local width height left top
  width=$(sed -n 's/.*width=\([0-9-]*\).*/\1/p' <<<"$2")
  height=$(sed -n 's/.*height=\([0-9-]*\).*/\1/p' <<<"$2")
  left=$(sed -n 's/.*left=\([0-9-]*\).*/\1/p' <<<"$2")
  top=$(sed -n 's/.*top=\([0-9-]*\).*/\1/p' <<<"$2")
  import -display "$DISPLAY" -window root -crop "${width}x${height}+${left}+${top}" +repage "$shots/$1.png" 2>/dev/null || true
}
field() { sed -n "s/.*$1=\([0-9-]*\).*/\1/p" <<<"$2"; }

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
shot windows-main "$main"

probe syscommand Kestrel 16 || fail "could not send the About command"
about=$(probe wait "About Kestrel" 20) || fail "the About box did not open on command 16"
echo "About box: $about"
disabled=$(probe wait Kestrel 1) || fail "the main dialog went away under the About box"
case $disabled in *"enabled=0"*) ;; *) fail "the main dialog takes input under the modal About box" ;; esac
# Centred on the main dialog (a pixel either way for the halves).
dx=$(( ($(field left "$about") + $(field width "$about") / 2) - ($(field left "$disabled") + $(field width "$disabled") / 2) ))
dy=$(( ($(field top "$about") + $(field height "$about") / 2) - ($(field top "$disabled") + $(field height "$disabled") / 2) ))
(( dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 )) || fail "the About box is not centred on the main dialog ($dx, $dy)"
sleep 0.5
shot windows-about "$about"
probe command "About Kestrel" 1 || fail "could not press OK"
probe gone "About Kestrel" 10 || fail "the About box did not close on OK"

# answer CAPTION NAME: waits for a message box, photographs it, presses OK.
answer() {
  local box
  box=$(probe wait "$1" 30) || fail "no '$1' box"
  sleep 0.3
  [ -n "${2:-}" ] && shot "$2" "$box"
  probe command "$1" 1 || fail "could not press OK in '$1'"
}

if [ -x "$sim" ]; then
  # A paced line and a slow report keep the progress dialog and the wait notice up for their
  # pictures. Wine opens Z:\ on the root of this system.
  image=$work/_ZR3QUBXI.SY3
  head -c 24576 /dev/urandom >"$image"
  mkdir -p "$work/ports"
  KESTREL_PORT_DIR="$work/ports" "$sim" --port COM4 --pace 115200 --report-delay 3000 --save "$work/received.bin" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^ready ' "$work/sim.out" && break; sleep 0.1; done
  device=$(awk '/^ready /{print $3}' "$work/sim.out")
  [ -n "$device" ] || fail "the simulated scanner did not start: $(cat "$work/sim.err")"
  mkdir -p "$prefix/dosdevices"
  ln -sfn "$device" "$prefix/dosdevices/com4"

  probe command Kestrel 1000 || fail "could not press Update OS"
  answer INFOMATION windows-box-information
  answer CONFIRMATION windows-box-question
  probe wait Open 30 >/dev/null || fail "the file dialog did not open"
  sleep 0.5
  probe choose Open "Z:${image//\//\\}" || fail "could not choose the image"
  progress=$(probe wait "Xmodem-1K Transmitting Progress" 30) || fail "no progress dialog"
  sleep 1
  shot windows-progress "$(probe wait "Xmodem-1K Transmitting Progress" 1)"
  notice=$(probe wait INFORMATION 60) || fail "no wait notice"
  sleep 0.3
  shot windows-wait-notice "$notice"
  # The closing box has the notice's caption: it is the window of that title that is not the
  # notice.
  closing=""
  for _ in $(seq 300); do
    box=$(probe wait INFORMATION 0) && [ "$box" != "$notice" ] && { closing=$box; break; }
    sleep 0.1
  done
  [ -n "$closing" ] || fail "no closing box after the wait notice"
  probe command INFORMATION 1 || fail "could not press OK in the closing box"
  probe gone INFORMATION 10 || fail "the closing box did not close"
  cmp -n 24576 "$image" "$work/received.bin" || fail "the scanner received another image"

  # The scanner goes away: "Check Ver." ends in an error box.
  stop_sim
  for _ in $(seq 50); do probe wait Kestrel 0 | grep -q "enabled=1" && break; sleep 0.1; done
  probe command Kestrel 3 || fail "could not press Check Ver."
  answer ERROR windows-box-error
  probe gone ERROR 10 || fail "the error box did not close"
else
  echo "no simulated scanner given: the update is left out"
fi

probe syscommand Kestrel 61536 || fail "could not send the close command"  # SC_CLOSE
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on the close command"
wait "$program_pid"
status=$?
program_pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "PASS: kestrel.exe under Wine"
