#!/bin/sh
# The Windows converter writes the same bytes as the Linux one: the demo's
# sprites and list file converted by both builds (the Windows one under Wine),
# every output file and the transcript compared byte for byte.
#
#   tools/compare-windows-converter.sh LINUX_BUILD WINDOWS_BUILD
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
work="$windows/compare-with-linux"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
"$linux/demo/qpx_demo_sprites" "$work/linux" >/dev/null
cp "$root/demo/sprites.lst" "$work/linux/"
cp -R "$work/linux/." "$work/windows/"
(cd "$work/linux" && "$linux/bin/QpxConverter" sprites.lst /auto >transcript.txt)
(cd "$work/windows" &&
    "$root/tools/wine-run.sh" "$windows/wine-prefix" "$windows/bin/QpxConverter.exe" sprites.lst /auto >transcript.txt)
outputs=$(find "$work/linux" -name '*.qpx' | wc -l)
if [ "$outputs" -eq 0 ] || ! diff -r "$work/linux" "$work/windows" >/dev/null; then
    echo "QpxConverter.exe and the Linux QpxConverter differ:" >&2
    diff -rq "$work/linux" "$work/windows" >&2 || true
    exit 1
fi
echo "QpxConverter.exe wrote the Linux build's bytes: $outputs QPX files and the transcript"
