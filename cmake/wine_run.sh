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
exec wine "$@"
