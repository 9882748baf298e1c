#!/usr/bin/env bash
# What one conversion costs beside many other files: a 1,601-point RI file
# converted in a folder that holds nothing else and in one that also holds
# S2P_FOLDER_FILES (default 200,000) empty files, in turns (empty, full,
# empty, full, ...), each run a whole process with its earlier BASE.s1p in
# place. It prints, side by side, the median wall time of each folder, the
# median of the pairs' ratios (full / empty), and the system calls of one
# run under `strace -f -c` with the getdents64 calls among them. With
# S2P_BIN_OTHER a second converter (an earlier build) is measured the same
# way on the same folders, in turns with the first. It only reports figures.
#
#   bench/folder_cost.sh
#
# Environment (all optional):
#   S2P_BIN              converter to measure (default build-bench/s2p2s1p)
#   S2P_BIN_OTHER        a second converter to put beside it
#   S2P_GEN              generator (default build-bench/bench/generate_s2p)
#   S2P_BENCH_BUILD_DIR  build tree (default build-bench)
#   S2P_BENCH_SKIP_BUILD 1: use the existing build tree as it is
#   S2P_FOLDER_FILES     other files in the full folder (default 200000)
#   S2P_FOLDER_PAIRS     timed pairs per converter (default 50)
#   TMPDIR               where the folders are made (the disk under test)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
others=${S2P_FOLDER_FILES:-200000}
pairs=${S2P_FOLDER_PAIRS:-50}

say() { printf '%s\n' "$*" >&2; }
die() { say "folder_cost.sh: $*"; exit 1; }
for n in "$others" "$pairs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "not a positive count: $n"
done
((BASH_VERSINFO[0] >= 5)) || die "bash 5 is needed (EPOCHREALTIME)"

if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
  say "building Release tree in $build_dir"
  mkdir -p "$build_dir"
  log=$build_dir/folder-cost-build.log
  { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF -DS2P_BUILD_BENCH=ON &&
    cmake --build "$build_dir" --parallel 4; } >"$log" 2>&1 || die "build failed, see $log"
fi
gen=$(realpath "${S2P_GEN:-$build_dir/bench/generate_s2p}")
converters=("$(realpath "${S2P_BIN:-$build_dir/s2p2s1p}")")
[[ -n ${S2P_BIN_OTHER:-} ]] && converters+=("$(realpath "$S2P_BIN_OTHER")")
for bin in "${converters[@]}"; do [[ -x $bin ]] || die "no converter at $bin"; done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/s2p-folder.XXXXXX")
trap 'rm -rf -- "$tmp"' EXIT
trap 'exit 130' INT TERM
# The journal folder of these runs is their own, so that nothing another
# run of the user left in the real one is swept here.
export XDG_STATE_HOME=$tmp/state
mkdir -p "$tmp/empty" "$tmp/full" "$XDG_STATE_HOME"
"$gen" RI 1601 "$tmp/empty/one.s2p"
cp "$tmp/empty/one.s2p" "$tmp/full/one.s2p"
say "making $others files in $tmp/full"
(cd "$tmp/full" && seq -f 'other%.0f.txt' 1 "$others" | xargs touch)

# The wall time of one run in folder $2 of converter $1, in microseconds.
time_one() {
  local start end
  cd "$tmp/$2"
  start=$EPOCHREALTIME
  "$1" one || die "$1 failed in $2"
  end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# "CALLS GETDENTS" of one run of converter $1 in folder $2.
calls_of() {
  command -v strace >/dev/null || { echo "- -"; return; }
  (cd "$tmp/$2" && strace -f -c -o "$tmp/calls.txt" "$1" one) || { echo "- -"; return; }
  local total getdents
  # The fourth column is the count of calls; the errors column may be empty.
  total=$(awk '$NF == "total" { print $4 }' "$tmp/calls.txt")
  getdents=$(awk '$NF ~ /^getdents(64)?$/ { n += $4 } END { print n + 0 }' "$tmp/calls.txt")
  echo "$total $getdents"
}

# Warm-up: the page cache holds both folders and the converters.
for bin in "${converters[@]}"; do time_one "$bin" empty >/dev/null; time_one "$bin" full >/dev/null; done

say "timing $pairs pairs per converter"
declare -A empty_times full_times ratios
for ((i = 0; i < pairs; ++i)); do
  for k in "${!converters[@]}"; do
    e=$(time_one "${converters[$k]}" empty)
    f=$(time_one "${converters[$k]}" full)
    empty_times[$k]+="$e "
    full_times[$k]+="$f "
    ratios[$k]+="$(awk -v f="$f" -v e="$e" 'BEGIN { printf "%.4f", f / e }') "
  done
done

printf '\none conversion of 1,601 points, its earlier output in place; %s pairs, medians\n' "$pairs"
printf '%-44s %12s %12s %8s %18s %18s\n' "converter" "empty ms" "$others ms" "ratio" "calls empty (gd)" "calls full (gd)"
for k in "${!converters[@]}"; do
  bin=${converters[$k]}
  me=$(tr ' ' '\n' <<<"${empty_times[$k]}" | grep . | median)
  mf=$(tr ' ' '\n' <<<"${full_times[$k]}" | grep . | median)
  mr=$(tr ' ' '\n' <<<"${ratios[$k]}" | grep . | median)
  read -r ce ge <<<"$(calls_of "$bin" empty)"
  read -r cf gf <<<"$(calls_of "$bin" full)"
  label=$bin
  ((${#label} <= 44)) || label="...${bin: -41}"
  printf '%-44s %12.2f %12.2f %8.2f %18s %18s\n' "$label" "$(awk -v v="$me" 'BEGIN { print v / 1000 }')" \
    "$(awk -v v="$mf" 'BEGIN { print v / 1000 }')" "$mr" "$ce ($ge)" "$cf ($gf)"
done
