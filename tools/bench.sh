#!/bin/bash
# `make bench`: the codec's micro benchmarks, its peak memory, then the corpus
# comparison against optipng, QOI and WebP; writes BENCHMARKS.md and the plot.
#
# usage: tools/bench.sh BUILD   (a Release build folder, as `make bench` makes)
# Environment: QPX_BENCH_CACHE (default ~/.cache/qpx-bench) holds the corpus;
# QPX_BENCH_FLAGS go to qpx_bench (e.g. --benchmark_filter=sprite).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/bench.sh BUILD}" && pwd)
results="$build/bench-results"
cache="${QPX_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qpx-bench}"

# The benchmarks' own packages, then a fresh configure: qpx_corpus_decode is
# configured only where its libraries are found.
"$root/tools/install-packages.sh" "$root/bench/bench-packages.txt"
cmake "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$results"
# A benchmark that reports an error leaves the others' figures standing; the
# run goes on, says so in BENCHMARKS.md and ends with status 1.
failures=""
echo "== Micro benchmarks"
# shellcheck disable=SC2086
"$build/bench/qpx_bench" --summary="$results/micro.md" --benchmark_out="$results/micro.json" \
    --benchmark_out_format=json ${QPX_BENCH_FLAGS:-} 2> >(tee "$results/micro.errors" >&2) ||
    failures="$failures qpx_bench"
echo "== Peak memory"
converter_flag=""
[ -x "$build/bin/QpxConverter" ] && converter_flag="--converter=$build/bin/QpxConverter"
# shellcheck disable=SC2086
"$build/bench/qpx_bench_memory" --summary="$results/memory.md" $converter_flag || failures="$failures qpx_bench_memory"

echo "== Corpus comparison"
corpus=$("$root/bench/corpus/fetch.sh" "$cache")
have_converter=0
if [ -x "$build/bin/QpxConverter" ]; then
    have_converter=1
    if "$root/bench/corpus/compare.sh" "$build" "$corpus" "$results/corpus" "$root/BENCHMARKS.md"; then
        cp "$results/corpus/bytes-vs-encode-cpu.png" "$root/bench/bytes-vs-encode-cpu.png"
    else
        have_converter=0
        failures="$failures compare.sh"
    fi
else
    echo "QpxConverter is not built: no corpus comparison" >&2
fi

# BENCHMARKS.md: the machine line, then every table of this run.
cpu=$(lscpu | sed -n 's/^Model name:[[:space:]]*//p' | head -n1)
compiler=$(c++ --version | head -n1)
zlib=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' /usr/include/zlib.h)
{
    echo "# Benchmarks"
    echo
    echo "Machine: ${cpu:-unknown CPU}, $(nproc) cores, $(date -u +%F); $(. /etc/os-release && echo "$PRETTY_NAME"), $compiler, zlib $zlib."
    echo "Made by \`make bench\` (tools/bench.sh), Release build. The machines are shared and noisy: read the ratios;"
    echo "absolute times are one run's."
    echo
    echo "## Corpus comparison"
    echo
    echo "How it is measured: every encoder reads the shipped PNG files. \`QpxConverter\` runs once over one list"
    echo "file (each line: input, \`/o\` output, \`/best\`), with \`/quite /auto\` and once more with \`/auto\` (trial"
    echo "lines to a file); optipng runs once over all files (\`-o2 -dir\`); qoiconv and cwebp run once per file, as"
    echo "they take one file each. Encode CPU is user + sys of each run and its children (GNU time). Each output"
    echo "file is decoded by its own library in batches of at least 10 ms of CPU, the fastest of three batches"
    echo "counting; MB/s are of pixels (width × height × 4 bytes). *Exact* counts the files whose decode equals"
    echo "libpng's decode of the shipped file byte for byte (8-bit RGBA, colour under transparent pixels included)."
    echo
    if [ "$have_converter" -eq 1 ]; then
        cat "$results/corpus/table.md"
        echo
        echo "![Total size against encode CPU](bench/bytes-vs-encode-cpu.png)"
    else
        echo "Not run: QpxConverter was not built, or the comparison failed."
    fi
    echo
    echo "## Codec micro benchmarks"
    echo
    echo "Pictures: sheet2048 is a 2048 × 2048 sprite sheet with alpha (bands of 256, 128 and 64 pixel sprites);"
    echo "spriteN is one N × N sprite. Times are CPU time per call."
    echo
    cat "$results/micro.md"
    echo
    echo "## Peak memory"
    echo
    cat "$results/memory.md"
    echo
    cat "$root/bench/memory_history.md"
    if [ -n "$failures" ]; then
        echo
        echo "## Errors of this run"
        echo
        echo "Failed:$failures."
        sed -n 's/^qpx_bench: /- /p' "$results/micro.errors" 2>/dev/null || true
    fi
} >"$root/BENCHMARKS.md"
echo "Wrote $root/BENCHMARKS.md"
if [ -n "$failures" ]; then
    echo "bench.sh: failed:$failures" >&2
    exit 1
fi
