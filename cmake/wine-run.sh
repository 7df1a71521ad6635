#!/usr/bin/env bash
# The emulator through which CTest runs the Windows programs of the cross build:
#   wine-run.sh WINE PREFIX PROGRAM.exe [ARGUMENTS...]
# Every run uses the build's own Wine prefix, whatever the caller's environment says, so a
# test never creates or touches ~/.wine. Wine's own chatter stays off unless WINEDEBUG asks,
# and Wine makes no menu entries on the desktop of the machine.
#
# The C run-time writes the program's standard output in text mode, with CR LF line ends;
# CTest reads the list of test cases line by line and would take the CR for part of a name.
# So CR is taken out of standard output here. The program's exit status is kept.
set -u
wine=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
"$wine" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
