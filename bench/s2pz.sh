#!/usr/bin/env bash
# Speed and memory of s2pz on a million-point file, beside the scripted
# route with scikit-rf (read the file, compute the series impedance, write a
# CSV). Prints, per run: best wall time of S2PZ_BENCH_RUNS, MB/s of input,
# and peak RSS; then the time of fitting every equivalent circuit beside the
# summary's pass over the points, at 10^3 to 10^6 points; and --compare of
# 12 such files beside their 12 pictures made one by one. It only reports
# figures.
#
#   bench/s2pz.sh
#
# Environment (all optional):
#   S2PZ_BIN              s2pz to measure (default build-bench/s2pz)
#   S2P_GEN               generator (default build-bench/bench/generate_s2p)
#   S2P_BENCH_BUILD_DIR   build tree (default build-bench)
#   S2P_BENCH_SKIP_BUILD  1: use the existing build tree as it is
#   S2P_BENCH_POINTS      points in the file (default 1000000)
#   S2PZ_BENCH_RUNS       timed runs, best one counts (default 3)
#   S2P_PYTHON            Python with scikit-rf (default /usr/bin/python3)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
points=${S2P_BENCH_POINTS:-1000000}
runs=${S2PZ_BENCH_RUNS:-3}
python=${S2P_PYTHON:-/usr/bin/python3}

if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
  echo "building Release tree in $build_dir" >&2
  { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF -DS2P_BUILD_BENCH=ON &&
    cmake --build "$build_dir" -j4 --target s2pz generate_s2p model_fit_time; } >"$build_dir.log" 2>&1 ||
    { tail -n 30 "$build_dir.log" >&2; exit 1; }
fi
bin=$(realpath "${S2PZ_BIN:-$build_dir/s2pz}")
gen=$(realpath "${S2P_GEN:-$build_dir/bench/generate_s2p}")
fit_time=$(realpath "$build_dir/bench/model_fit_time")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/s2pz-bench.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
cd "$tmp"
mkdir out
"$gen" RI "$points" big.s2p
size=$(stat -c %s big.s2p)
# Open and short standards over the same band (the generator's sweep is
# fixed), of 10,001 points each, two seeds so they differ.
"$gen" --seed 1 RI 10001 open.s2p
"$gen" --seed 2 RI 10001 short.s2p

cat >skrf_route.py <<'PY'
import sys
import numpy
import skrf
network = skrf.Network(sys.argv[1])
z = network.a[:, 0, 1]
table = numpy.column_stack([network.f, z.real, z.imag, numpy.abs(z), numpy.degrees(numpy.angle(z))])
numpy.savetxt(sys.argv[2], table, delimiter=",", fmt="%.17g",
              header="frequency (Hz),R (ohm),X (ohm),|Z| (ohm),phase of Z (deg)", comments="")
PY

# best wall time in seconds and peak RSS in kB of a command, into $best $rss
measure() {
  best=
  rss=0
  local i start end t kb
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o rss.txt "$@" >/dev/null
    end=$EPOCHREALTIME
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    kb=$(tail -n 1 rss.txt)
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
    if ((kb > rss)); then rss=$kb; fi
  done
}

printf '%s: %d points, %.1f MB of RI input\n\n' "big.s2p" "$points" "$(awk -v s="$size" 'BEGIN { print s / 1e6 }')"
printf '%-34s %10s %10s %12s\n' "run" "best (s)" "MB/s" "peak RSS"
report() {
  printf '%-34s %10s %10.1f %9d kB\n' "$1" "$best" "$(awk -v s="$size" -v t="$best" 'BEGIN { print s / 1e6 / t }')" "$rss"
}
measure "$bin" big;                      report "s2pz (summary)"
measure "$bin" --at 1M,100MHz,2.4G big;  report "s2pz --at (summary, 3 values at)"
measure "$bin" --open open --short short big; report "s2pz --open --short (summary)"
measure "$bin" --csv -o out big;         report "s2pz --csv (table and summary)"
measure "$bin" --svg -o out big;         report "s2pz --svg (picture and summary)"
measure "$bin" --csv --svg -o out big;   report "s2pz --csv --svg"
if "$python" -c 'import skrf' 2>/dev/null; then
  runs=1 measure "$python" skrf_route.py big.s2p out/skrf.csv; report "scikit-rf: read, z, write CSV"
else
  echo "scikit-rf route: $python has no skrf"
fi
# One comparison picture of 12 such files (each of a seed of its own)
# beside their 12 pictures, one run per file as a script would make them,
# and beside one run writing all 12.
printf '\n12 files of %d points: --compare beside 12 pictures\n' "$points"
parts=()
for ((k = 1; k <= 12; k++)); do
  "$gen" --seed "$((k + 10))" RI "$points" "part$k.s2p"
  parts+=("part$k")
done
single_size=$size
size=$((size * 12))
measure bash -c 'for f in "${@:2}"; do "$1" --svg -o out "$f" || exit 1; done' - "$bin" "${parts[@]}"
separate=$best;                                    report "12 runs of s2pz --svg, one a file"
measure "$bin" --svg -o out "${parts[@]}";        report "s2pz --svg of 12 files, one run"
measure "$bin" --compare out/compare.svg "${parts[@]}"
compared=$best;                                    report "s2pz --compare of 12 files"
printf 'compare / 12 separate pictures: %.3f; peak RSS %.1f MB per file read\n' \
  "$(awk -v a="$compared" -v b="$separate" 'BEGIN { print a / b }')" "$(awk -v r="$rss" 'BEGIN { print r / 1000 / 12 }')"
size=$single_size
printf '\nsizes: table %d MB, picture %d kB, comparison of 12 %d kB\n' "$(( $(stat -c %s out/big.csv) / 1000000 ))" \
  "$(( $(stat -c %s out/big.svg) / 1000 ))" "$(( $(stat -c %s out/compare.svg) / 1000 ))"
printf '\nthe pass over the points (no reading) beside fitting every model:\n'
"$fit_time" 1000 100000 1000000
