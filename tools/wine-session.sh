#!/bin/sh
# A Wine session for one test run of a Windows build:
#
#   tools/wine-session.sh start PREFIX   # before ctest
#   tools/wine-session.sh stop PREFIX    # after it
#
# `start` makes the prefix if needed, starts its wineserver to stay up until
# `stop`, and runs one program so that Wine's own services are up before ctest
# starts many programs at once (Wine can fail to start a program when several
# bring up a session together). `stop` ends the server and anything left in
# the prefix.
set -eu
action=$1
prefix=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")  # Wine takes only an absolute prefix
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="$prefix" WINEDEBUG=-all
case $action in
start)
    "$here/wine-run.sh" "$prefix" cmd.exe /c exit >/dev/null 2>&1  # makes the prefix
    wineserver -w  # the server that program started ends a moment after it
    wineserver -p
    "$here/wine-run.sh" "$prefix" cmd.exe /c exit >/dev/null 2>&1
    ;;
stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
