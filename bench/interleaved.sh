#!/usr/bin/env bash
# Times several commands in turns on one pinned CPU and prints, side by side,
# the median wall time of each and the median over the rounds of its time
# divided by the first command's time in the same round. A round runs every
# command once, back to back, in a rotating order, so a machine whose speed
# drifts shifts all of a round's times alike and leaves its ratios steady.
#
#   bench/interleaved.sh LABEL 'COMMAND' [LABEL 'COMMAND' ...]
#
# Each COMMAND is run by `bash -c` from the current folder, its output
# thrown away. Environment: S2P_BENCH_ROUNDS (default 15), S2P_BENCH_CPU
# (default: the last CPU this process may use).
#
# Example, two builds of the converter against the plain harness:
#   bench/interleaved.sh floor 'floor_harness db.s2p db.floor.s1p' \
#       before 'old/s2p2s1p db' after 'build-bench/s2p2s1p db'

set -euo pipefail
export LC_ALL=C

say() { printf '%s\n' "$*" >&2; }
die() { say "interleaved.sh: $*"; exit 1; }

(($# >= 2 && $# % 2 == 0)) || die "usage: interleaved.sh LABEL 'COMMAND' [LABEL 'COMMAND' ...]"
rounds=${S2P_BENCH_ROUNDS:-15}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "not a positive count: $rounds"
command -v taskset >/dev/null || die "needs taskset"
cpu=${S2P_BENCH_CPU:-}
if [[ -z $cpu ]]; then
  cpu=$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')
fi
[[ $cpu =~ ^[0-9]+$ ]] || die "S2P_BENCH_CPU must be a CPU number"
[[ -n ${EPOCHREALTIME:-} ]] || die "needs bash 5 (EPOCHREALTIME)"

labels=()
commands=()
while (($# > 0)); do
  labels+=("$1")
  commands+=("$2")
  shift 2
done
n=${#labels[@]}

now_us() { local t=$EPOCHREALTIME; REPLY=${t/[.,]/}; }

# One untimed run of each, so that files are in the page cache.
for ((k = 0; k < n; k++)); do
  taskset -c "$cpu" bash -c "${commands[k]}" >/dev/null 2>&1 || die "failed: ${commands[k]}"
done

times=$(mktemp "${TMPDIR:-/tmp}/interleaved.XXXXXX")
trap 'rm -f -- "$times"' EXIT
for ((r = 0; r < rounds; r++)); do
  row=()
  for ((j = 0; j < n; j++)); do
    k=$(((j + r) % n))
    now_us; t0=$REPLY
    taskset -c "$cpu" bash -c "${commands[k]}" >/dev/null 2>&1 || die "failed: ${commands[k]}"
    now_us
    row[k]=$((REPLY - t0))
  done
  echo "${row[*]}" >>"$times"
done

printf 'CPU %s, %d rounds in rotating order; medians\n' "$cpu" "$rounds"
printf '%-16s %12s %14s\n' command "time, ms" "ratio to ${labels[0]}"
awk -v names="${labels[*]}" '
  function median(a, k,   i, j, v) {
    for (i = 2; i <= k; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  { for (c = 1; c <= NF; c++) { t[c, NR] = $c; r[c, NR] = $c / $1 } }
  END {
    split(names, label, " ")
    for (c = 1; c <= NF; c++) {
      for (i = 1; i <= NR; i++) { a[i] = t[c, i]; b[i] = r[c, i] }
      printf "%-16s %12.1f %14.3f\n", label[c], median(a, NR) / 1000, median(b, NR)
    }
  }' "$times"
