#!/bin/bash
# The corpus comparison: QPX ("/best" through QpxConverter; the ranked search
# and the maximum mode through the qpx tool), optipng -o2, QOI (qoiconv) and
# WebP lossless (cwebp -lossless -exact at -z 6 and -z 9) on the same PNG
# files, in one run. Encode CPU is user + sys of each encoder's processes
# (GNU time); decode speed and exactness come from qpx_corpus_decode, which
# reads the ranked search's files (the qpx tool's default).
#
# usage: bench/corpus/compare.sh BUILD CORPUS OUT [PREVIOUS]
#   BUILD   build folder with bin/QpxConverter, bin/qpx and bench/qpx_corpus_decode
#   PREVIOUS  the BENCHMARKS.md of the last run, for "/best unchanged"
#   CORPUS  folder from fetch.sh (NAME.png files and NAMES)
#   OUT     work folder; gets the encoded files, results.tsv, table.md and
#           bytes-vs-encode-cpu.png
set -euo pipefail

build=$(cd "$1" && pwd)
corpus=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
converter="$build/bin/QpxConverter"
qpx="$build/bin/qpx"
decoder="$build/bench/qpx_corpus_decode"
names="$corpus/NAMES"
previous="${4:-}"
for tool in "$converter" "$qpx" "$decoder"; do
    [ -x "$tool" ] || { echo "compare.sh: $tool is not built" >&2; exit 1; }
done
for tool in optipng qoiconv cwebp gnuplot /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (bench/bench-packages.txt)" >&2; exit 1; }
done

rm -rf "$out/qpx" "$out/qpx-trials" "$out/ranked" "$out/ranked-jobs" "$out/max" "$out/optipng" "$out/qoi" \
    "$out/webp" "$out/webp6"
mkdir -p "$out/qpx" "$out/qpx-trials" "$out/ranked" "$out/ranked-jobs" "$out/max" "$out/optipng" "$out/qoi" \
    "$out/webp" "$out/webp6"

# One list file per QPX run: each line an input path, its output path, /best.
while IFS= read -r name; do
    printf '"%s" /o "%s" /best\n' "$corpus/$name.png" "$out/qpx/$name.qpx"
done <"$names" >"$out/list-quiet.txt"
while IFS= read -r name; do
    printf '"%s" /o "%s" /best\n' "$corpus/$name.png" "$out/qpx-trials/$name.qpx"
done <"$names" >"$out/list-trials.txt"

# Runs a command under GNU time and prints the CPU seconds (user + sys) that
# it and all its children used.
cpu_seconds() {
    local times="$out/time.txt"
    /usr/bin/time -f '%U %S' -o "$times" "$@"
    awk '{ printf "%.2f\n", $1 + $2 }' "$times"
}
# The same, printing CPU seconds and wall seconds.
cpu_and_wall_seconds() {
    local times="$out/time.txt"
    /usr/bin/time -f '%U %S %e' -o "$times" "$@"
    awk '{ printf "%.2f %.2f\n", $1 + $2, $3 }' "$times"
}
inputs=()
while IFS= read -r name; do inputs+=("$corpus/$name.png"); done <"$names"

# Each encoder in turn, one process or one per file, as the tool is used.
encode_qoi() {
    while IFS= read -r name; do qoiconv "$corpus/$name.png" "$out/qoi/$name.qoi" >/dev/null; done <"$names"
}
encode_webp() {
    while IFS= read -r name; do
        cwebp -quiet -lossless -exact -z 9 "$corpus/$name.png" -o "$out/webp/$name.webp"
    done <"$names"
}
encode_webp6() {
    while IFS= read -r name; do
        cwebp -quiet -lossless -exact -z 6 "$corpus/$name.png" -o "$out/webp6/$name.webp"
    done <"$names"
}
encode_optipng() {
    sed "s|^|$corpus/|; s|\$|.png|" "$names" | xargs -d '\n' optipng -quiet -o2 -dir "$out/optipng"
}
export -f encode_qoi encode_webp encode_webp6 encode_optipng
export corpus out names

echo "Encoding $(wc -l <"$names") files ..." >&2
cpu_qpx=$(cpu_seconds "$converter" "$out/list-quiet.txt" /quite /auto)
cpu_qpx_trials=$(cpu_seconds sh -c '"$0" "$1" /auto >"$2"' "$converter" "$out/list-trials.txt" "$out/qpx-trials.log")
cpu_optipng=$(cpu_seconds bash -c encode_optipng)
cpu_qoi=$(cpu_seconds bash -c encode_qoi)
cpu_webp=$(cpu_seconds bash -c encode_webp)
cpu_webp6=$(cpu_seconds bash -c encode_webp6)
# The qpx tool: the ranked search with one job (its CPU and wall time) and
# with four (wall time), the maximum mode with one job.
read -r cpu_ranked wall_ranked1 < <(cpu_and_wall_seconds "$qpx" encode --ranked -j 1 -o "$out/ranked/" "${inputs[@]}")
read -r cpu_ranked4 wall_ranked4 < <(cpu_and_wall_seconds "$qpx" encode --ranked -j 4 -o "$out/ranked-jobs/" "${inputs[@]}")
read -r cpu_max wall_max < <(cpu_and_wall_seconds "$qpx" encode --max -j 1 -o "$out/max/" "${inputs[@]}")

# Every encoder must have written every file; the trial run the same files as the quiet one.
missing=0
while IFS= read -r name; do
    for file in "qpx/$name.qpx" "qpx-trials/$name.qpx" "ranked/$name.qpx" "ranked-jobs/$name.qpx" "max/$name.qpx" \
        "optipng/$name.png" "qoi/$name.qoi" "webp/$name.webp" "webp6/$name.webp"; do
        [ -s "$out/$file" ] || { echo "compare.sh: no $file" >&2; missing=$((missing + 1)); }
    done
    cmp -s "$out/qpx/$name.qpx" "$out/qpx-trials/$name.qpx" ||
        { echo "compare.sh: quiet and trial runs differ for $name" >&2; missing=$((missing + 1)); }
    cmp -s "$out/ranked/$name.qpx" "$out/ranked-jobs/$name.qpx" ||
        { echo "compare.sh: one job and four jobs differ for $name" >&2; missing=$((missing + 1)); }
done <"$names"
[ "$missing" -eq 0 ] || { echo "compare.sh: $missing outputs missing or different" >&2; exit 1; }
trial_lines=$(grep -c ' byte: Size of QPX' "$out/qpx-trials.log" || true)

# Where the quiet converter's CPU goes, by library and by function outside
# zlib, where perf can sample on this machine (a second run of the same list).
profile=""
if command -v perf >/dev/null && perf record -q -e cpu-clock -o "$out/probe.perf" true >/dev/null 2>&1; then
    perf record -q -e cpu-clock -F 1999 -o "$out/converter.perf" -- \
        "$converter" "$out/list-quiet.txt" /quite /auto >/dev/null 2>&1
    libraries=$(perf report -i "$out/converter.perf" --stdio --sort dso 2>/dev/null |
        awk '/^ *[0-9.]+%/ && $1 + 0 >= 0.1 { printf "%s%s %s", sep, $2, $1; sep = ", " }')
    functions=$(perf report -i "$out/converter.perf" --stdio --sort dso,symbol 2>/dev/null |
        awk '/^ *[0-9.]+%/ && $2 !~ /libz/ && n < 6 { s = $0; sub(/.*\] /, "", s); sub(/ +- +- *$/, "", s);
             printf "%s`%s` %s", sep, s, $1; sep = ", "; n++ }')
    profile="Where the quiet converter's CPU goes (perf, cpu-clock samples): $libraries. Largest outside zlib: $functions."
fi
rm -f "$out/probe.perf" "$out/converter.perf"

echo "Decoding ..." >&2
"$decoder" "$names" "$corpus" "$out/ranked" "$out/optipng" "$out/qoi" "$out/webp" "$out/per-file.tsv" \
    >"$out/decode.tsv"
# Sizes of the outputs that are not decoded here.
total_bytes() { find "$1" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d\n", s }'; }
bytes_best=$(total_bytes "$out/qpx")
bytes_max=$(total_bytes "$out/max")
bytes_webp6=$(total_bytes "$out/webp6")
# The last run's /best figures, when its BENCHMARKS.md is given.
previous_best_bytes=""
previous_best_cpu=""
previous_trial_lines=""
if [ -n "$previous" ] && [ -f "$previous" ]; then
    previous_best_bytes=$(sed -n 's/^| QPX `\/best` (QpxConverter, quiet) | \([0-9]*\) |.*/\1/p' "$previous" | head -n1)
    previous_best_cpu=$(sed -n 's/^| QPX `\/best` (QpxConverter, quiet) | [0-9]* | [0-9.]* | \([0-9.]*\) |.*/\1/p' "$previous" | head -n1)
    previous_trial_lines=$(sed -n 's/.*with trial lines[^|]*| [0-9.]* (\([0-9]*\) trial lines).*/\1/p' "$previous" | head -n1)
fi

# results.tsv: encoder, decoder label, CPU seconds, then the decoder's columns
# (decoder, files, file bytes, pixel bytes, seconds, MB/s, mismatches). The
# QPX line is the ranked search's files, which the decoder reads.
{
    printf 'shipped\t-\t'; sed -n 1p "$out/decode.tsv"
    printf 'ranked\t%s\t' "$cpu_ranked"; sed -n 2p "$out/decode.tsv"
    printf 'optipng\t%s\t' "$cpu_optipng"; sed -n 3p "$out/decode.tsv"
    printf 'qoi\t%s\t' "$cpu_qoi"; sed -n 4p "$out/decode.tsv"
    printf 'webp\t%s\t' "$cpu_webp"; sed -n 5p "$out/decode.tsv"
    printf 'qpx-stream\t-\t'; sed -n 6p "$out/decode.tsv"
} >"$out/results.tsv"
# encoders.tsv: every encoder's name, CPU seconds and total bytes, for the
# plot (in the order of its legend) and the table.
{
    printf 'best\t%s\t%s\n' "$cpu_qpx" "$bytes_best"
    printf 'ranked\t%s\t%s\n' "$cpu_ranked" "$(sed -n 2p "$out/decode.tsv" | cut -f3)"
    printf 'max\t%s\t%s\n' "$cpu_max" "$bytes_max"
    printf 'optipng\t%s\t%s\n' "$cpu_optipng" "$(sed -n 3p "$out/decode.tsv" | cut -f3)"
    printf 'qoi\t%s\t%s\n' "$cpu_qoi" "$(sed -n 4p "$out/decode.tsv" | cut -f3)"
    printf 'webp6\t%s\t%s\n' "$cpu_webp6" "$bytes_webp6"
    printf 'webp\t%s\t%s\n' "$cpu_webp" "$(sed -n 5p "$out/decode.tsv" | cut -f3)"
} >"$out/encoders.tsv"

# Per image: is DecodeQpx faster than libpng on the optipng file, and how far
# above its own stream's uncompress is it? Columns of per-file.tsv: name,
# width, height, then seconds of shipped, qpx, optipng, qoi, webp, qpx-stream.
read -r images faster worst worst_name within over_inflate < <(awk -F'\t' 'NR > 1 {
        n++; r = $5 / $6; if ($5 < $6) f++;
        if (r > w) { w = r; wn = $1 }
        if ($5 <= 1.15 * $9) k++
        if ($5 / $9 > o) o = $5 / $9
    } END { printf "%d %d %.3f %s %d %.3f\n", n, f, w, wn, k, o }' "$out/per-file.tsv")

awk -F'\t' -v cpu_trials="$cpu_qpx_trials" -v trial_lines="$trial_lines" -v profile="$profile" \
    -v images="$images" -v faster="$faster" -v worst="$worst" -v worst_name="$worst_name" \
    -v within="$within" -v over_inflate="$over_inflate" \
    -v wall1="$wall_ranked1" -v wall4="$wall_ranked4" -v cores="$(nproc)" \
    -v prev_bytes="$previous_best_bytes" -v prev_cpu="$previous_best_cpu" -v prev_lines="$previous_trial_lines" \
    -v encoders="$out/encoders.tsv" '
    BEGIN {
        while ((getline line < encoders) > 0) {
            split(line, f, "\t"); ecpu[f[1]] = f[2]; ebytes[f[1]] = f[3]
        }
    }
    { enc[NR] = $1; cpu[NR] = $2; dec[NR] = $3; files[NR] = $4; bytes[NR] = $5; pix[NR] = $6; secs[NR] = $7
      mbs[NR] = $8; bad[NR] = $9 }
    END {
        streams = NR  # the last line is the floor of DecodeQpx, not an encoder
        label["shipped"] = "PNG as shipped"; label["ranked"] = "QPX ranked search (`qpx encode`, 1 job)"
        label["optipng"] = "optipng -o2"; label["qoi"] = "QOI (qoiconv)"; label["webp"] = "WebP (cwebp -lossless -exact -z 9)"
        printf "Corpus: %d PNG files with an alpha channel from pingus-data and tuxpaint-data, ", files[1]
        printf "%.1f MB as shipped, %.1f MB of pixels (%.2f Mpixels).\n\n", bytes[1] / 1e6, pix[1] / 1e6, pix[1] / 4e6
        print "| Encoder | Total bytes | vs shipped PNG | Encode CPU s | vs optipng CPU | Decoder | Decode MB/s | vs libpng (optipng files) | Exact |"
        print "|---|---:|---:|---:|---:|---|---:|---:|---:|"
        opt = ecpu["optipng"]
        for (i = 1; i < streams; i++) {
            cpuText = enc[i] == "shipped" ? "" : sprintf("%.2f", cpu[i])
            cpuRatio = enc[i] == "shipped" ? "" : sprintf("%.3f", cpu[i] / opt)
            printf "| %s | %d | %.3f | %s | %s | %s | %.1f | %.3f | %d/%d |\n", label[enc[i]], bytes[i], bytes[i] / bytes[1],
                cpuText, cpuRatio, dec[i], mbs[i], mbs[i] / mbs[3], files[i] - bad[i], files[i]
            if (enc[i] == "ranked") {
                printf "| QPX maximum mode (`qpx encode --max`, 1 job) | %d | %.3f | %.2f | %.3f | | | | |\n",
                    ebytes["max"], ebytes["max"] / bytes[1], ecpu["max"], ecpu["max"] / opt
                printf "| QPX `/best` (QpxConverter, quiet) | %d | %.3f | %.2f | %.3f | | | | |\n",
                    ebytes["best"], ebytes["best"] / bytes[1], ecpu["best"], ecpu["best"] / opt
                printf "| QPX `/best` with its trial lines (not quiet) | %d | %.3f | %.2f | %.3f | | | | |\n",
                    ebytes["best"], ebytes["best"] / bytes[1], cpu_trials, cpu_trials / opt
            }
            if (enc[i] == "qoi") {
                printf "| WebP (cwebp -lossless -exact -z 6) | %d | %.3f | %.2f | %.3f | | | | |\n",
                    ebytes["webp6"], ebytes["webp6"] / bytes[1], ecpu["webp6"], ecpu["webp6"] / opt
            }
        }
        printf "| (floor of DecodeQpx) | | | | | %s | %.1f | %.3f | |\n\n", dec[streams], mbs[streams],
            mbs[streams] / mbs[3]

        print "Targets of the ranked search, the maximum mode, the decoder and the jobs, measured side by side in this run:\n"
        print "| What | Target | Measured | |\n|---|---|---|---|"
        r = ecpu["ranked"] / opt
        printf "| ranked search CPU vs `optipng -o2` | ≤ 0.35 × | %.3f (%.2f s against %.2f s) | %s |\n",
            r, ecpu["ranked"], opt, r <= 0.35 ? "met" : "**missed**"
        b = ebytes["ranked"] / ebytes["best"]
        printf "| ranked search bytes vs `QpxConverter /best` | ≤ 0.965 × | %.4f (%d against %d) | %s |\n",
            b, ebytes["ranked"], ebytes["best"], b <= 0.965 ? "met" : "**missed**"
        mb = ebytes["max"] / ebytes["best"]; mc = ecpu["max"] / opt
        printf "| `--max` bytes vs `QpxConverter /best`, at ≤ 1.0 × optipng CPU | ≤ 0.94 × | %.4f, at %.3f × optipng CPU | %s |\n",
            mb, mc, (mb <= 0.94 && mc <= 1.0) ? "met" : "**missed**"
        d = mbs[2] / mbs[3]
        printf "| `DecodeQpx` speed vs libpng on the optipng file | ≥ 2.5 × over the corpus, faster on every image | %.3f × over the corpus; faster on %d of %d images; slowest image %.3f × libpng'\''s time (%s) | %s |\n",
            d, faster, images, worst, worst_name, (d >= 2.5 && faster == images) ? "met" : "**missed**"
        w = wall4 / wall1
        printf "| `qpx encode --jobs 4` wall vs `--jobs 1` (%d cores, shared) | ≤ 0.30 × | %.3f (%.2f s against %.2f s); the same bytes | %s |\n",
            cores, w, wall4, wall1, w <= 0.30 ? "met" : "**missed**"
        if (prev_bytes != "") {
            same = (ebytes["best"] == prev_bytes && trial_lines == prev_lines)
            printf "| `QpxConverter /best` | bytes and trial lines unchanged; CPU no worse than the last run | %d bytes (last run %d), %d trial lines (last run %d); CPU %.2f s (last run %.2f s), %.3f × optipng | %s |\n",
                ebytes["best"], prev_bytes, trial_lines, prev_lines, ecpu["best"], prev_cpu, ecpu["best"] / opt,
                same ? (ecpu["best"] <= prev_cpu * 1.05 ? "met" : "bytes met; CPU **missed**") : "**missed**"
        } else {
            printf "| `QpxConverter /best` | bytes and trial lines unchanged | %d bytes, %d trial lines (no last run to compare) | |\n",
                ebytes["best"], trial_lines
        }
        print "\nThe targets of the converter and the decoder from before:\n"
        print "| Target | Measured | |\n|---|---|---|"
        printf "| QpxConverter `/best` with trial lines ≤ 0.65 × optipng -o2 CPU | %.3f (%d trial lines) | %s |\n",
            cpu_trials / opt, trial_lines, cpu_trials / opt <= 0.65 ? "met" : "**missed**"
        printf "| QpxConverter `/best` quiet ≤ 0.5 × optipng -o2 CPU | %.3f | %s |\n",
            ecpu["best"] / opt, ecpu["best"] / opt <= 0.5 ? "met" : "**missed**"
        printf "| DecodeQpx ≤ 1.15 × uncompress of the same stream (corpus) | all together %.3f; %d of %d images within; the farthest %.3f | %s |\n",
            secs[2] / secs[streams], within, images, over_inflate, within == images ? "met" : "**missed**"
        if (profile != "") printf "\n%s\n", profile
    }' "$out/results.tsv" >"$out/table.md"

# The plot: total bytes against encode CPU seconds, one point per encoder.
awk -F'\t' '{ print $1, $2, $3 / 1e6 }' "$out/encoders.tsv" >"$out/plot.dat"
shipped_mb=$(awk -F'\t' 'NR == 1 { print $5 / 1e6 }' "$out/results.tsv")
gnuplot -e "datafile='$out/plot.dat'; output='$out/bytes-vs-encode-cpu.png'; shipped=$shipped_mb" \
    "$(dirname "$0")/plot.gp"
cat "$out/table.md"
