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
#
# The program writes into files, not pipes: when it is the first program of a Wine session,
# Wine's own services start from it and keep its output open for as long as the session
# lasts, and a reader of a pipe would wait for them.
set -u
wine=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
out=$(mktemp "${TMPDIR:-/tmp}/kestrel-wine-out.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/kestrel-wine-err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" </dev/null >"$out" 2>"$err" || status=$?
tr -d '\r' <"$out"
cat "$err" >&2
exit "$status"
