#!/bin/sh
# Runs a command with a private X server of its own (Xvfb on the first free
# display number), as the Windows viewer tests need one: Wine shows windows
# and message boxes only on an X display.
#
#   with_xvfb.sh COMMAND [ARGUMENT...]
#
# DISPLAY names the server while the command runs; the server ends with it.
set -eu
folder=$(mktemp -d "${TMPDIR:-/tmp}/qpx-xvfb.XXXXXX")
mkfifo "$folder/ready"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/ready" >"$folder/xvfb.log" 2>&1 &
server=$!
stop() {
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    rm -rf "$folder"
}
trap stop EXIT
trap 'exit 1' INT TERM
# Xvfb writes its display number once it accepts connections; nothing when
# it fails to start.
read -r number <"$folder/ready" || true
if [ -z "${number:-}" ]; then
    echo "Xvfb did not start:" >&2
    cat "$folder/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$number"
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
