#!/bin/sh
# Runs a Windows program under Wine in a private prefix (the first argument),
# silently and without a display: wine_run.sh <prefix> <program> [args...]
WINEPREFIX=$1
shift
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8 TZ=UTC
unset DISPLAY WAYLAND_DISPLAY
# Now and then Wine's launcher fails to start a program at all ("ShellExecuteEx
# failed"), before any of the program runs; that start, and only that, is tried
# once more. The program's own output and status pass through as they are.
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
wine "$@" 2>"$errors"
status=$?
if [ "$status" -ne 0 ] && grep -q "ShellExecuteEx failed" "$errors"; then
    cat "$errors" >&2
    echo "wine_run.sh: Wine did not start $1; starting it once more" >&2
    sleep 1
    wine "$@" 2>"$errors"
    status=$?
fi
cat "$errors" >&2
exit "$status"
