#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a while, growing its kept
# corpus (new interesting inputs are merged into the corpus folder in the repo).
# A single allocation over 1 GiB is a finding: no input the targets run may
# make the code trust a size from a file that far.
# Usage: tools/fuzz.sh BUILD_DIR SECONDS
set -eu
build=$1
seconds=${2:-60}
for target in "$build"/tests/bin/fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    corpus=$(cat "$build/fuzz/$name.corpus")
    mkdir -p "$corpus"
    work=$(mktemp -d)
    echo "== $name: ${seconds}s"
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=65536 \
        -print_final_stats=1 "$work" "$corpus" 2>&1 | tail -n 3
    # Keep only what adds coverage.
    "$target" -merge=1 -rss_limit_mb=2048 -malloc_limit_mb=1024 "$corpus" "$work" >/dev/null 2>&1 || true
    rm -rf "$work"
done
