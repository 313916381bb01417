#!/bin/sh
# The demo: draws a few sprites with transparency, converts them as demo/sprites.lst
# asks (filters, channel orders, levels and the smallest-output search) with one
# QpxConverter run in auto mode, and ends with a table of input and output sizes.
#
#   tools/demo.sh BUILD_DIR
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
converter="$build/bin/QpxConverter"
sprites="$build/demo/qpx_demo_sprites"
for program in "$converter" "$sprites"; do
    if [ ! -x "$program" ]; then
        echo "QPX demo: $program is not built." >&2
        exit 1
    fi
done

work="$build/demo-run"
rm -rf "$work"
mkdir -p "$work"
"$sprites" "$work"
cp "$root/demo/sprites.lst" "$work/sprites.lst"

echo "QPX demo in $work"
echo "List file:"
sed 's/^/    /' "$work/sprites.lst"
echo
cd "$work"
# The converter ends its console lines with CR LF; the terminal needs only the LF.
"$converter" sprites.lst /auto | tr -d '\r'

# The width and height from a QPX header (little-endian 16-bit values at 10 and 12).
pixel_bytes() {
    od -An -tu1 -j10 -N4 "$1" | awk '{ print ($1 + 256 * $2) * ($3 + 256 * $4) * 4 }'
}

echo
printf '%-12s %-16s %10s %12s %10s %8s\n' "input" "output" "PNG bytes" "BGRA bytes" "QPX bytes" "QPX/BGRA"
# Each job's input and output path, as the converter derives them (words without spaces here).
awk '
    NF == 0 { next }
    {
        for (i = 1; i <= NF; ++i) gsub(/"/, "", $i)
        input = $1
        output = input
        sub(/\.[^.\/]*$/, "", output)
        output = output ".qpx"
        for (i = 2; i < NF; ++i) if (tolower($i) == "/o" || tolower($i) == "/output") output = $(i + 1)
        print input, output
    }' sprites.lst |
while read -r input output; do
    if [ -f "$output" ]; then
        raw=$(pixel_bytes "$output")
        qpx=$(wc -c < "$output")
        printf '%-12s %-16s %10d %12d %10d %7d%%\n' "$input" "$output" "$(wc -c < "$input")" "$raw" "$qpx" \
            $((qpx * 100 / raw))
    else
        printf '%-12s %-16s %10d %12s %10s\n' "$input" "$output" "$(wc -c < "$input")" "-" "failed"
    fi
done
