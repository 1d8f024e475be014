#!/bin/sh
# Runs a Windows program of the tests under wine: wine_run.sh PREFIX [--console] PROGRAM [ARGUMENTS].
# PREFIX is the wine prefix, made on first use (once, a few seconds) under
# a lock, so that tests started side by side share it; a wine server that
# stays half a minute after its last program saves each test its start.
# With --console the program gets a console of its own, on a pseudo-
# terminal made by script(1): wine has no console without a terminal. Its
# standard output and error still come here, through a file, so that what
# wine draws of the console on that terminal never mixes with them.
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
# Every wine program runs with its address space laid out without
# randomisation (setarch -R, which its children inherit). With it, the
# kernel now and then puts a mapping where wine must map the page of data
# it shares with the system, and wine ends as it starts, with status 1 and
# no word under WINEDEBUG=-all ("failed to map the shared user data"):
# about one start in several thousand, a test now and then of a run.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || setarch -R wineboot -i >/dev/null 2>&1'
fi
# A server started here, with a first program run on /dev/null: wine's
# services start with that program and inherit its descriptors, and a
# test whose output they held open would not end until the server does.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
    setarch -R wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
if [ "${1:-}" != "--console" ]; then
    exec setarch -R wine "$@"
fi
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/log"
# script's input: a FIFO held open here for reading and writing, so that
# it never ends. At the end of its input script would send the terminal's
# end-of-file character, which wine would take for a key typed (Ctrl-D).
mkfifo "$work/input"
exec 3<>"$work/input"
command=$(printf " '%s'" setarch -R wine "$@")
status=0
script -qec "stty cols 80 rows 25; $command >'$log' 2>&1" /dev/null <&3 >/dev/null || status=$?
exec 3>&-
cat "$log"
exit "$status"
