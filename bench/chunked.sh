#!/usr/bin/env bash
# One big file on all cores: converts 5-million-point RI, MA and DB files
# line by line and in chunks, each pinned to 2 and to 8 processors with
# taskset, and prints the best wall time of each beside the other with the
# speed-up and the peak memory of both (GNU time). The outputs of both ways
# are compared byte for byte. A second table shows where chunks start to
# gain: files of growing size, line by line and in chunks on 8 processors.
#
#   bench/chunked.sh
#
# Environment (all optional):
#   S2P_BENCH_BUILD_DIR   build tree (default build-bench)
#   S2P_BENCH_SKIP_BUILD  1: use the existing build tree as it is
#   S2P_BENCH_POINTS      points of the big files (default 5000000)
#   S2P_BENCH_RUNS        timed runs of each, the best counts (default 3)
#   S2P_BENCH_CORES       processor counts to pin to (default "2 8")
#   TMPDIR                where the files are made (several GB at the default size)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
points=${S2P_BENCH_POINTS:-5000000}
runs=${S2P_BENCH_RUNS:-3}
cores=${S2P_BENCH_CORES:-2 8}

if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
    cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF \
        -DS2P_BUILD_BENCH=ON >/dev/null
    cmake --build "$build_dir" --parallel 4 --target generate_s2p chunked_conversion >/dev/null
fi
gen=$build_dir/bench/generate_s2p
conv=$build_dir/bench/chunked_conversion
[[ -x /usr/bin/time ]] || { echo "chunked.sh: GNU time (/usr/bin/time) is needed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/s2p-chunked.XXXXXX")
trap 'rm -rf "$work"' EXIT

# best_run CPUS MODE BASE: "seconds peak-KB" of the fastest of $runs runs.
best_run() {
    local cpus=$1 mode=$2 base=$3 best="" best_kb=0 i out seconds kb
    for ((i = 0; i < runs; i++)); do
        out=$(taskset -c "$cpus" /usr/bin/time -f '%M' "$conv" "$mode" "$base" 2>"$work/time.txt")
        seconds=$out
        kb=$(tail -n 1 "$work/time.txt")
        if [[ -z $best ]] || awk -v a="$seconds" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$seconds
        fi
        ((kb > best_kb)) && best_kb=$kb
    done
    echo "$best $best_kb"
}

echo "One big file, $points points; best of $runs; peak memory is the largest of the runs"
printf '%-4s %5s %10s %10s %8s %11s %11s\n' format cores lines_s chunks_s speedup lines_MB chunks_MB
for format in RI MA DB; do
    base=$work/big_$format
    "$gen" "$format" "$points" "$base.s2p"
    for n in $cores; do
        cpus=0-$((n - 1))
        read -r lines lines_kb < <(best_run "$cpus" lines "$base")
        cp "$base.s1p" "$work/lines.s1p"
        read -r chunks chunks_kb < <(best_run "$cpus" chunks "$base")
        cmp -s "$base.s1p" "$work/lines.s1p" || { echo "chunked.sh: $format outputs differ" >&2; exit 1; }
        awk -v f="$format" -v n="$n" -v l="$lines" -v c="$chunks" -v lk="$lines_kb" -v ck="$chunks_kb" \
            'BEGIN { printf "%-6s %5d %10.3f %10.3f %7.2fx %11.1f %11.1f\n", f, n, l, c, l / c, lk / 1024, ck / 1024 }'
    done
    rm -f "$base.s2p" "$base.s1p" "$work/lines.s1p"
done

echo
echo "Where chunks start to gain: RI files of growing size, 8 processors"
printf '%8s %10s %10s %10s %8s\n' points MB lines_ms chunks_ms speedup
for small in 2000 5000 10000 20000 50000 100000; do
    base=$work/small
    "$gen" RI "$small" "$base.s2p"
    size=$(stat -c %s "$base.s2p")
    read -r lines _ < <(runs=7 best_run 0-7 lines "$base")
    read -r chunks _ < <(runs=7 best_run 0-7 chunks "$base")
    awk -v p="$small" -v s="$size" -v l="$lines" -v c="$chunks" \
        'BEGIN { printf "%8d %10.2f %10.1f %10.1f %7.2fx\n", p, s / 1048576, l * 1000, c * 1000, l / c }'
done
