#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own.
# The Windows builds name this script as their CMAKE_CROSSCOMPILING_EMULATOR,
# so ctest runs every test program through it.
#
#   tools/wine-run.sh PREFIX PROGRAM.exe [ARGUMENT...]
#
# The prefix is made on first use (under a lock, since ctest starts many tests
# at once). Wine's own messages are off; Mono and Gecko are not wanted (there
# is no network to fetch them from, and no test needs them).
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.qpx-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.qpx-ready" ]; then
            WINEARCH=win64 DISPLAY= wineboot --init >/dev/null 2>&1
            wineserver --wait
            touch "$prefix/.qpx-ready"
        fi
    ) 9>"$prefix.lock"
fi
exec wine "$@"
