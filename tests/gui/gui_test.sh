#!/usr/bin/env bash
# Drives the desktop program under Xvfb with xdotool against the simulated scanner.
#   gui_test.sh CASE KESTREL KESTREL_SIM SHOT_DIR
# CASE: start | version | update | about. Exit 77 (skipped) only when a tool it needs is not
# installed (wxWidgets, Xvfb, xdotool, ImageMagick); a desktop program that is missing although
# wxWidgets is installed is a failure: the build did not make what it should have.
# Windows are found by their titles and driven with the keyboard only (Tab order, Space on
# the focused button, Enter for a box's OK); no pixel positions. Every process started here
# is ended by its PID; every wait is a bounded poll for a ready signal.
set -uo pipefail

CASE=${1:?case}
KESTREL=${2:?kestrel program}
SIM=${3:?kestrel-sim program}
SHOTS=${4:?screenshot folder}

if [ ! -x "$KESTREL" ]; then
  if wx=$(wx-config --selected-config 2>/dev/null); then
    echo "FAIL: wxWidgets is installed ($wx), but the desktop program was not built:"
    echo "      configure the build again (./x build does it when wx has come since)"
    exit 1
  fi
  echo "SKIP: the desktop program was not built: wxWidgets is not installed (libwxgtk3.2-dev)"
  exit 77
fi
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# Start once more inside a private X server.
if [ -z "${KESTREL_GUI_INSIDE_X:-}" ]; then
  KESTREL_GUI_INSIDE_X=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
WORK=$(mktemp -d)
export KESTREL_PORT_DIR=$WORK/ports HOME=$WORK/home
mkdir -p "$KESTREL_PORT_DIR" "$HOME" "$SHOTS"
SIM_PID= APP_PID=

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# wait_window TITLE [SECONDS]: prints the id of a shown window of that exact title.
wait_window() {
  local title=$1 limit=$(( ${2:-10} * 20 )) id i
  for ((i = 0; i < limit; i++)); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# wait_gone ID [SECONDS]: until the window is no longer shown.
wait_gone() {
  local id=$1 limit=$(( ${2:-10} * 20 )) i
  for ((i = 0; i < limit; i++)); do
    xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$id" || return 0
    sleep 0.05
  done
  return 1
}

# keys ID KEY...: focuses the window (there is no window manager) and presses the keys.
keys() {
  local id=$1
  shift
  xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
  xdotool key --delay 40 "$@"
}

shot() { import -window "$1" "$SHOTS/$2.png" || fail "screenshot $2"; }

# centre ID: the centre of a window on the screen, as "X Y".
centre() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
}

start_sim() {
  "$SIM" "$@" >"$WORK/sim.out" 2>"$WORK/sim.err" &
  SIM_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    grep -q '^ready ' "$WORK/sim.out" && return 0
    sleep 0.05
  done
  fail "the simulated scanner did not start: $(cat "$WORK/sim.err")"
}

start_app() {
  "$KESTREL" >"$WORK/app.out" 2>&1 &
  APP_PID=$!
  MAIN=$(wait_window Kestrel 15) || fail "the main dialog did not appear"
  sleep 0.3  # the first paint, before anything is pressed or photographed
}

# end_app: Escape on the main dialog ends the program with status 0.
end_app() {
  keys "$MAIN" Escape
  local i
  for ((i = 0; i < 200; i++)); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "Escape did not end the program"
  wait "$APP_PID"
  local status=$?
  APP_PID=
  [ "$status" = 0 ] || fail "the program ended with status $status: $(cat "$WORK/app.out")"
}

# From the first control (Update OS): Tab to Cancel, the port list, Check Ver.
press_check_ver() { keys "$MAIN" Tab Tab Tab space; }
press_update_os() { keys "$MAIN" space; }

# answer_box TITLE: waits for a box of that title and presses its default button (OK).
answer_box() {
  local id
  id=$(wait_window "$1" "${2:-10}") || fail "no '$1' box: $(cat "$WORK/app.out")"
  [ -n "${3:-}" ] && shot "$id" "$3"
  keys "$id" Return
  wait_gone "$id" 5 || fail "the '$1' box did not close"
}

case "$CASE" in
  start)
    start_app
    shot "$MAIN" main
    end_app
    ;;

  version)
    start_sim --version "GUI-7.42" --verbose
    start_app
    press_check_ver
    answer_box INFOMATION 10
    grep -qi "version" "$WORK/sim.err" || fail "the scanner was not asked for its version"
    # The scanner goes away: the same button now ends in an error box. The focus came back
    # to the button when the box closed.
    kill "$SIM_PID"
    wait "$SIM_PID" 2>/dev/null
    SIM_PID=
    keys "$MAIN" space
    answer_box ERROR 20 box-error
    end_app
    ;;

  about)
    start_app
    keys "$MAIN" F1
    ABOUT=$(wait_window "About Kestrel" 10) || fail "F1 did not open the About box"
    sleep 0.2
    shot "$ABOUT" about
    # A modal dialog opens centred on its owner.
    read -r MX MY <<<"$(centre "$MAIN")"
    read -r AX AY <<<"$(centre "$ABOUT")"
    (( ${AX} - ${MX} <= 2 && ${MX} - ${AX} <= 2 && ${AY} - ${MY} <= 2 && ${MY} - ${AY} <= 2 )) ||
      fail "the About box is not centred on the main dialog: $AX,$AY against $MX,$MY"
    keys "$ABOUT" Return
    wait_gone "$ABOUT" 5 || fail "OK did not close the About box"
    end_app
    ;;

  update)
    IMAGE_DIR=$WORK/image
    mkdir -p "$IMAGE_DIR"
    IMAGE=$IMAGE_DIR/_ZR3QUBXI.SY3
    head -c 24576 /dev/urandom >"$IMAGE"
    # A paced line and a slow report, so that the progress dialog and the wait notice stay
    # up long enough to be photographed.
    start_sim --pace 115200 --report-delay 3000 --save "$WORK/received.bin" --verbose
    start_app
    press_update_os
    answer_box INFOMATION 10
    answer_box CONFIRMATION 10 box-question
    CHOOSER=$(wait_window Open 10) || fail "the file dialog did not open"
    sleep 0.3
    keys "$CHOOSER" ctrl+l
    xdotool type --delay 5 "$IMAGE"
    xdotool key Return
    PROGRESS=$(wait_window "Xmodem-1K Transmitting Progress" 15) || fail "no progress dialog"
    sleep 0.6
    shot "$PROGRESS" progress
    # Enter and Escape in the progress dialog and in the wait notice change nothing: each
    # stays until the program hides it, and the update goes on to its end.
    keys "$PROGRESS" Return Escape
    sleep 0.3
    wait_window "Xmodem-1K Transmitting Progress" 1 >/dev/null || fail "a key closed the progress dialog"
    # The wait notice has the caption of the closing box: tell them apart by their ids.
    WAIT_ID=$(wait_window INFORMATION 20) || fail "no wait notice"
    shot "$WAIT_ID" wait-notice
    keys "$WAIT_ID" Return Escape
    xdotool search --onlyvisible --name '^INFORMATION$' 2>/dev/null | grep -qx "$WAIT_ID" ||
      fail "a key closed the wait notice"
    for ((i = 0; i < 400; i++)); do
      DONE=$(xdotool search --onlyvisible --name '^INFORMATION$' 2>/dev/null | grep -vx "$WAIT_ID" | head -1)
      [ -n "$DONE" ] && break
      xdotool search --onlyvisible --name '^ERROR$' >/dev/null 2>&1 && fail "the update failed"
      sleep 0.05
    done
    [ -n "$DONE" ] || fail "no closing box"
    shot "$DONE" box-information
    keys "$DONE" Return
    wait_gone "$DONE" 5 || fail "the closing box did not close"
    cmp -n 24576 "$IMAGE" "$WORK/received.bin" || fail "the scanner received another image"
    end_app
    ;;

  *)
    fail "unknown case $CASE"
    ;;
esac
echo "PASS: $CASE"
