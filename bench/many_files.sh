#!/usr/bin/env bash
# Many small files: 5,000 files of 201 points converted three ways, side by
# side, on 2 and on 8 cores (taskset): one run with every name
# (`s2p2s1p f1 ... f5000`), `xargs -P N -n 1 s2p2s1p` (a process per file, N
# at once, N = the cores), and a sequential loop of one process per file.
# It prints files per second and the ratios; it only reports figures.
#
#   bench/many_files.sh
#
# Environment (all optional):
#   S2P_BIN              converter to measure (default build-bench/s2p2s1p)
#   S2P_GEN              generator (default build-bench/bench/generate_s2p)
#   S2P_BENCH_BUILD_DIR  build tree (default build-bench)
#   S2P_BENCH_SKIP_BUILD 1: use the existing build tree as it is
#   S2P_MANY_FILES       number of files (default 5000)
#   S2P_MANY_POINTS      points per file (default 201)
#   S2P_MANY_CORES       core counts to measure (default "2 8")
#   S2P_MANY_RUNS        timed runs of the one-run and xargs ways, best counts (default 3)
#   TMPDIR               where the files are made (the disk under test)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
files=${S2P_MANY_FILES:-5000}
points=${S2P_MANY_POINTS:-201}
core_counts=${S2P_MANY_CORES:-"2 8"}
runs=${S2P_MANY_RUNS:-3}

say() { printf '%s\n' "$*" >&2; }
die() { say "many_files.sh: $*"; exit 1; }
command -v taskset >/dev/null || die "taskset (util-linux) is needed"

if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
  say "building Release tree in $build_dir"
  mkdir -p "$build_dir"
  tmp_log=$build_dir/many-files-build.log
  { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF -DS2P_BUILD_BENCH=ON &&
    cmake --build "$build_dir" --parallel 4; } >"$tmp_log" 2>&1 || die "build failed, see $tmp_log"
fi
bin=$(realpath "${S2P_BIN:-$build_dir/s2p2s1p}")
gen=$(realpath "${S2P_GEN:-$build_dir/bench/generate_s2p}")

available=$(nproc)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/s2p-many.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
trap 'exit 130' INT TERM
cd "$tmp"

say "writing $files files of $points points into $tmp"
"$gen" RI "$points" seed.s2p
names=()
for ((i = 1; i <= files; i++)); do
  cp seed.s2p "f$i.s2p"
  names+=("f$i")
done

now_us() { local t=$EPOCHREALTIME; REPLY=${t/[.,]/}; }
clean() { find . -maxdepth 1 -name 'f*.s1p' -delete; }

# timed_us RUNS CMD...: best wall time of CMD over RUNS runs, each after
# removing the outputs, into BEST_US; fails when a run leaves a file out.
timed_us() {
  local n=$1 i t0
  shift
  BEST_US=
  for ((i = 0; i < n; i++)); do
    clean
    now_us; t0=$REPLY
    "$@" || die "a run failed: $*"
    now_us
    if [[ -z $BEST_US ]] || ((REPLY - t0 < BEST_US)); then BEST_US=$((REPLY - t0)); fi
    local made
    made=$(find . -maxdepth 1 -name 'f*.s1p' | wc -l)
    ((made == files)) || die "$* made $made of $files outputs"
  done
}

one_run() { taskset -c "$cpus" "$bin" "${names[@]}"; }
xargs_run() { printf '%s\0' "${names[@]}" | taskset -c "$cpus" xargs -0 -P "$cores" -n 1 "$bin"; }
# The loop runs under one taskset, as a shell started so would.
loop_run() {
  taskset -c "$cpus" bash -c 'bin=$1; shift; for name in "$@"; do "$bin" "$name" || exit 1; done' loop "$bin" "${names[@]}"
}

rows=()
for cores in $core_counts; do
  if ((cores > available)); then
    say "skipping $cores cores: only $available here"
    continue
  fi
  cpus=0-$((cores - 1))
  say "$cores cores ($cpus): one run, xargs -P $cores -n 1, a loop"
  timed_us "$runs" one_run
  one=$BEST_US
  timed_us "$runs" xargs_run
  xa=$BEST_US
  timed_us 1 loop_run
  lp=$BEST_US
  rows+=("$(awk -v c="$cores" -v n="$files" -v one="$one" -v xa="$xa" -v lp="$lp" 'BEGIN {
    f1 = n / (one / 1e6); fx = n / (xa / 1e6); fl = n / (lp / 1e6)
    printf "%5d %12.0f %14.0f %10.0f %10.2fx %10.2fx\n", c, f1, fx, fl, f1 / fx, f1 / fl }')")
done
clean

revision=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo
echo "s2p2s1p: $files files of $points points, files per second ($revision, $available cores here)"
echo "  folder: $tmp ($(df -T . | awk 'NR == 2 { print $2 }')); one run and xargs best of $runs, the loop once"
echo
printf '%5s %12s %14s %10s %11s %11s\n' cores "one run" "xargs -P -n 1" loop "vs xargs" "vs loop"
printf '%s\n' "${rows[@]}"
