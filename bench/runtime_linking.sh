#!/usr/bin/env bash
# Start-up cost of the shared C++ runtime: s2p2s1p and s2pz linked with
# libstdc++ and libgcc shared (the default, as Debian wants) and statically
# (-DS2P_STATIC_CXX_RUNTIME=ON), each run on a 1,601-point RI file, the two
# builds in turn (shared, static, shared, ...) so that a drift of the
# machine's speed falls on both. Prints per program the median wall time of
# each linking, process start included, and the median of the pairs' ratios
# shared/static. It only reports figures.
#
#   bench/runtime_linking.sh
#
# Environment (all optional):
#   S2P_BENCH_BUILD_DIR   prefix of the two build trees (default build-bench):
#                         PREFIX-shared and PREFIX-static
#   S2P_BENCH_SKIP_BUILD  1: use the existing build trees as they are
#   S2P_BENCH_PAIRS       runs of each build per program (default 201)
#   S2P_BENCH_CPU         run both builds on this CPU (taskset)
#   TMPDIR                where the temporary directory is made
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
pairs=${S2P_BENCH_PAIRS:-201}
[[ $pairs =~ ^[1-9][0-9]*$ ]] || { echo "runtime_linking.sh: not a positive count: $pairs" >&2; exit 1; }
pin=()
if [[ -n ${S2P_BENCH_CPU:-} ]]; then
  [[ $S2P_BENCH_CPU =~ ^[0-9]+$ ]] || { echo "runtime_linking.sh: S2P_BENCH_CPU must be a CPU number" >&2; exit 1; }
  pin=(taskset -c "$S2P_BENCH_CPU")
fi

build() {
  local folder=$1 static=$2
  echo "building $folder (static C++ runtime: $static)" >&2
  mkdir -p "$folder"
  { cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF -DS2P_BUILD_BENCH=ON \
      -DS2P_STATIC_CXX_RUNTIME="$static" &&
    cmake --build "$folder" -j4 --target s2p2s1p s2pz generate_s2p; } >"$folder/bench-build.log" 2>&1 ||
    { tail -n 30 "$folder/bench-build.log" >&2; exit 1; }
}
if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
  build "$prefix-shared" OFF
  build "$prefix-static" ON
fi
for linking in shared static; do
  if ldd "$prefix-$linking/s2p2s1p" | grep -q libstdc++; then
    [[ $linking == shared ]] || { echo "runtime_linking.sh: $prefix-static links libstdc++ shared" >&2; exit 1; }
  else
    [[ $linking == static ]] || { echo "runtime_linking.sh: $prefix-shared has no shared libstdc++" >&2; exit 1; }
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/runtime-linking.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
cd "$tmp"
"$prefix-shared/bench/generate_s2p" RI 1601 small.s2p

now_us() { REPLY=${EPOCHREALTIME/./}; }

# pair_runs PROGRAM ARGUMENT...: one line per pair, "SHARED_US STATIC_US".
pair_runs() {
  local program=$1 i t0 shared_us static_us
  shift
  for ((i = 0; i < pairs; i++)); do
    now_us; t0=$REPLY
    "${pin[@]}" "$prefix-shared/$program" "$@" >/dev/null 2>&1
    now_us; shared_us=$((REPLY - t0))
    now_us; t0=$REPLY
    "${pin[@]}" "$prefix-static/$program" "$@" >/dev/null 2>&1
    now_us; static_us=$((REPLY - t0))
    echo "$shared_us $static_us"
  done
}

summary() {
  awk -v label="$1" '
    function median(a, k,   i, j, v) {
      for (i = 2; i <= k; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    { shared[NR] = $1; static[NR] = $2; ratio[NR] = $1 / $2 }
    END {
      s = median(shared, NR); t = median(static, NR)
      printf "%-26s %10.2f %10.2f %+9.2f %8.3f\n", label, s / 1000, t / 1000, (s - t) / 1000, median(ratio, NR)
    }'
}

echo
echo "C++ runtime shared against static, 1,601-point RI file, $pairs runs of each in turn${pin:+, on CPU $S2P_BENCH_CPU}"
echo "(wall time of the whole process, start included; medians)"
printf '%-26s %10s %10s %9s %8s\n' program "shared ms" "static ms" "cost ms" ratio
pair_runs s2p2s1p small | summary "s2p2s1p small"
pair_runs s2pz small | summary "s2pz small (summary)"
pair_runs s2pz --csv --svg -o . small | summary "s2pz --csv --svg small"

# The dynamic loader's own account (glibc's LD_DEBUG=statistics): the time
# from its start to the program's, in processor cycles, less shaken by other
# work on the machine than the wall time; medians of the same runs.
loader_cycles() {
  local linking=$1 i
  for ((i = 0; i < pairs; i++)); do
    LD_DEBUG=statistics "${pin[@]}" "$prefix-$linking/s2p2s1p" small 2>&1 >/dev/null |
      sed -n 's/.*total startup time in dynamic loader: \([0-9]*\) cycles.*/\1/p'
  done | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
relocations() {
  LD_DEBUG=statistics "$prefix-$1/s2p2s1p" small 2>&1 >/dev/null |
    sed -n 's/.*number of relocations: \([0-9]*\).*/\1/p' | head -n 1
}
echo
echo "s2p2s1p in the dynamic loader (median cycles of $pairs runs each)"
printf '%-8s %12s %12s\n' linking cycles relocations
for linking in shared static; do
  printf '%-8s %12s %12s\n' "$linking" "$(loader_cycles "$linking")" "$(relocations "$linking")"
done
