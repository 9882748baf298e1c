#!/usr/bin/env bash
# Throughput benchmark for s2p2s1p.
#
# Builds a Release tree in build-bench/, writes synthetic two-port files into a
# temporary directory with bench/generate_s2p and prints, per file: input size,
# best wall time, MB/s of input, points/s and peak RSS, plus the `cat` read
# speed of each large file as an I/O floor and the start-to-exit time of a
# typical 1,601-point conversion.  It only reports figures; a converter that
# exits 1 is listed as such and does not make the script fail.
#
#   bench/run.sh
#
# Environment (all optional):
#   S2P_BIN               converter to measure (default build-bench/s2p2s1p)
#   S2P_GEN               generator (default build-bench/bench/generate_s2p)
#   S2P_BENCH_BUILD_DIR   build tree (default build-bench)
#   S2P_BENCH_SKIP_BUILD  1: use the existing build tree as it is
#   S2P_BENCH_POINTS      points in the large files (default 1000000)
#   S2P_BENCH_RUNS        timed runs per file, best one counts (default 3)
#   S2P_BENCH_SMALL_RUNS  timed runs of the 1,601-point file (default 20)
#   S2P_BENCH_CRLF        1: add a large RI file with CR LF line ends
#   S2P_BENCH_HARNESS     plain floor harness (default build-bench/bench/floor_harness)
#   S2P_BENCH_FLOOR_RUNS  converter and harness pairs per format (default 11)
#   S2P_BENCH_CPU         run the converter and the harness on this CPU (taskset)
#   S2P_BENCH_RSS         force the peak-RSS method: time, python3 or none
#   S2P_BENCH_KEEP        1: keep the temporary directory
#   TMPDIR                where the temporary directory is made

set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
big_points=${S2P_BENCH_POINTS:-1000000}
runs=${S2P_BENCH_RUNS:-3}
small_runs=${S2P_BENCH_SMALL_RUNS:-20}

say() { printf '%s\n' "$*" >&2; }
die() { say "run.sh: $*"; exit 1; }

for n in "$big_points" "$runs" "$small_runs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "not a positive count: $n"
done

# ------------------------------------------------------------------ build --

if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
  mkdir -p "$build_dir"
  log=$build_dir/bench-build.log
  say "building Release tree in $build_dir (log: $log)"
  if ! { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
           -DS2P_BUILD_TESTS=OFF -DS2P_BUILD_BENCH=ON &&
         cmake --build "$build_dir" --parallel; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    die "build failed, see $log"
  fi
fi

# Absolute path of an executable given as a path or a command name.
resolve_exe() {
  local p=$1
  if [[ $p == */* ]]; then
    [[ -f $p && -x $p ]] || return 1
    printf '%s/%s\n' "$(cd "$(dirname "$p")" && pwd)" "$(basename "$p")"
  else
    command -v -- "$p"
  fi
}

bin_arg=${S2P_BIN:-$build_dir/s2p2s1p}
gen_arg=${S2P_GEN:-$build_dir/bench/generate_s2p}
bin=$(resolve_exe "$bin_arg") || die "converter not found: $bin_arg"
gen=$(resolve_exe "$gen_arg") || die "generator not found: $gen_arg"
harness_arg=${S2P_BENCH_HARNESS:-$build_dir/bench/floor_harness}
harness=$(resolve_exe "$harness_arg") || harness=
pin=()
if [[ -n ${S2P_BENCH_CPU:-} ]]; then
  [[ $S2P_BENCH_CPU =~ ^[0-9]+$ ]] || die "S2P_BENCH_CPU must be a CPU number"
  command -v taskset >/dev/null || die "S2P_BENCH_CPU needs taskset"
  pin=(taskset -c "$S2P_BENCH_CPU")
fi

# ------------------------------------------------------------- work area --

tmp=$(mktemp -d "${TMPDIR:-/tmp}/s2p-bench.XXXXXX")
cleanup() {
  if [[ ${S2P_BENCH_KEEP:-0} == 1 ]]; then say "kept $tmp"; else rm -rf -- "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The converter is run as `s2p2s1p BASE` from inside the work area.
cd "$tmp"

# -------------------------------------------------------------- clocking --

# now_us: microseconds since the epoch into REPLY.
if [[ -n ${EPOCHREALTIME:-} ]]; then
  clock="bash EPOCHREALTIME"
  now_us() { local t=$EPOCHREALTIME; REPLY=${t/[.,]/}; }
elif [[ $(date +%N) =~ ^[0-9]+$ ]]; then
  clock="date +%s%N"
  now_us() { REPLY=$(date +%s%6N); }
else
  die "no sub-second clock (needs bash 5 or GNU date)"
fi

# Peak RSS of one child: GNU time if it works, else a python3 wrapper.
rss_method=${S2P_BENCH_RSS:-}
if [[ -z $rss_method ]]; then
  if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M -o "$tmp/probe" true 2>/dev/null &&
     [[ $(tail -n 1 "$tmp/probe") =~ ^[0-9]+$ ]]; then
    rss_method="time"
  elif command -v python3 >/dev/null 2>&1; then
    rss_method=python3
  else
    rss_method=none
  fi
fi
case $rss_method in
  time | none) ;;
  python3)
    # A child forked from python starts with python's resident pages, so
    # figures below the interpreter's own footprint cannot be seen; that
    # floor is measured once with `true` and reported as "<floor".
    cat >"$tmp/maxrss.py" <<'PY'
import os, sys
out, argv = sys.argv[1], sys.argv[2:]
pid = os.fork()
if pid == 0:
    try:
        os.execvp(argv[0], argv)
    except OSError as e:
        sys.stderr.write("maxrss: %s: %s\n" % (argv[0], e))
    os._exit(127)
_, status, usage = os.wait4(pid, 0)
if os.WIFSIGNALED(status):
    rc = 128 + os.WTERMSIG(status)
else:
    rc = os.WEXITSTATUS(status)
kib = usage.ru_maxrss // 1024 if sys.platform == "darwin" else usage.ru_maxrss
with open(out, "w") as f:
    f.write("%d\n" % kib)
sys.exit(rc)
PY
    ;;
  *) die "S2P_BENCH_RSS must be time, python3 or none" ;;
esac
rss_floor_kib=
if [[ $rss_method == python3 ]]; then
  for _ in 1 2 3; do
    python3 -I -S "$tmp/maxrss.py" "$tmp/rss" true || die "python3 RSS wrapper does not work"
    kib=$(tail -n 1 "$tmp/rss")
    if [[ -z $rss_floor_kib ]] || ((kib > rss_floor_kib)); then rss_floor_kib=$kib; fi
  done
fi

# run_rss BASE: one conversion under the RSS probe; sets RC and RSS_KIB.
run_rss() {
  RC=0
  RSS_KIB=
  rm -f -- "$1.s1p" "$tmp/rss"
  case $rss_method in
    time) /usr/bin/time -f %M -o "$tmp/rss" "$bin" "$1" >/dev/null 2>"$tmp/err" || RC=$? ;;
    python3) python3 -I -S "$tmp/maxrss.py" "$tmp/rss" "$bin" "$1" >/dev/null 2>"$tmp/err" || RC=$? ;;
    none) "$bin" "$1" >/dev/null 2>"$tmp/err" || RC=$? ;;
  esac
  # GNU time puts a "Command exited with non-zero status" line first.
  if [[ -f $tmp/rss ]]; then
    RSS_KIB=$(tail -n 1 "$tmp/rss")
    [[ $RSS_KIB =~ ^[0-9]+$ ]] || RSS_KIB=
  fi
}

# best_us RUNS PREP CMD...: runs PREP (untimed) and then CMD, RUNS times; the
# fastest wall time of CMD goes into BEST_US, the exit status of the last run
# into RC ("mixed" if the runs disagreed).
best_us() {
  local n=$1 prep=$2 i rc t0
  shift 2
  BEST_US=
  RC=
  for ((i = 0; i < n; i++)); do
    "$prep"
    rc=0
    now_us; t0=$REPLY
    "$@" || rc=$?
    now_us
    ((REPLY - t0 > 0)) || REPLY=$((t0 + 1))
    if [[ -z $BEST_US ]] || ((REPLY - t0 < BEST_US)); then BEST_US=$((REPLY - t0)); fi
    if [[ -z $RC ]]; then RC=$rc; elif [[ $RC != "$rc" ]]; then RC=mixed; fi
  done
}

# Untimed preparation: the converter always starts without an old output file.
current_base=
remove_output() { rm -f -- "$current_base.s1p"; }
no_prep() { :; }

file_bytes() { wc -c <"$1" | tr -d ' '; }

# ------------------------------------------------------------- the cases --

rows=()
notes=()
declare -A mbps
small_ms=

# bench_case LABEL FORMAT POINTS RUNS FLOOR(yes/no) [generator options]
bench_case() {
  local label=$1 fmt=$2 points=$3 nruns=$4 floor=$5
  shift 5
  local base
  base=${fmt,,}_$points
  if [[ $# -gt 0 ]]; then
    local options="$*"
    base=${base}_${options//[^a-z0-9]/}
  fi

  say "generating $label ($points points)"
  "$gen" "$@" "$fmt" "$points" "$base.s2p" || die "generator failed for $label"
  local in_bytes
  in_bytes=$(file_bytes "$base.s2p")

  local cat_us=
  if [[ $floor == yes ]]; then
    best_us "$runs" no_prep cat -- "$base.s2p" >/dev/null
    cat_us=$BEST_US
  fi

  say "converting $label: 1 probe run + $nruns timed"
  run_rss "$base"
  local rss=$RSS_KIB probe_rc=$RC
  local err_line
  err_line=$(head -n 1 "$tmp/err" | cut -c 1-160)
  : >"$tmp/err"
  current_base=$base
  best_us "$nruns" remove_output "${pin[@]}" "$bin" "$base" >/dev/null 2>>"$tmp/err"
  local rc=$RC
  [[ $probe_rc == "$rc" ]] || rc=mixed
  [[ -n $err_line ]] || err_line=$(head -n 1 "$tmp/err" | cut -c 1-160)

  local out_mb=-
  if [[ -f $base.s1p ]]; then
    out_mb=$(awk -v b="$(file_bytes "$base.s1p")" 'BEGIN { printf "%.1f", b / 1e6 }')
  elif [[ $rc == 0 ]]; then
    notes+=("$label: exit 0 but no $base.s1p was written")
  fi
  if [[ $rc != 0 ]]; then
    notes+=("$label: converter exit status $rc${err_line:+; stderr: $err_line}")
  fi

  rows+=("$(awk -v label="$label" -v n="$points" -v b="$in_bytes" -v us="$BEST_US" \
    -v runs="$nruns" -v rss="$rss" -v floor="$rss_floor_kib" -v cus="$cat_us" -v out="$out_mb" -v rc="$rc" 'BEGIN {
      s = us / 1e6; mb = b / 1e6
      rs = (rss == "") ? "n/a" : sprintf("%.1f", rss / 1024)
      if (rss != "" && floor != "" && rss <= floor * 1.1) rs = sprintf("<%.1f", floor * 1.1 / 1024)
      cs = (cus == "") ? "-" : sprintf("%.0f", mb / (cus / 1e6))
      printf "%-14s %9d %9.1f %8s %5d %10.4f %9.1f %12.0f %9s %9s  %s\n",
             label, n, mb, out, runs, s, mb / s, n / s, rs, cs, rc
    }')")

  mbps[$label]=$(awk -v b="$in_bytes" -v us="$BEST_US" 'BEGIN { printf "%.1f", b / 1e6 / (us / 1e6) }')
  if [[ $points == 1601 ]]; then
    small_ms=$(awk -v us="$BEST_US" 'BEGIN { printf "%.2f", us / 1000 }')
  fi
  rm -f -- "$base.s1p"
  [[ $floor != yes ]] || rm -f -- "$base.s2p"
}

big_label=$(awk -v n="$big_points" 'BEGIN {
  if (n % 1000000 == 0) printf "%dM", n / 1000000
  else if (n % 1000 == 0) printf "%dk", n / 1000
  else printf "%d", n }')

# floor_case FORMAT: the converter and the plain harness on one file, in
# turns, `floor_runs` pairs; a row of the median nanoseconds per line of
# each and the median of the pairs' ratios. A pair runs back to back, so on
# a machine whose speed drifts its ratio is steadier than the two bests.
floor_rows=()
floor_runs=${S2P_BENCH_FLOOR_RUNS:-11}
[[ $floor_runs =~ ^[1-9][0-9]*$ ]] || die "not a positive count: $floor_runs"
floor_case() {
  local fmt=$1 base=floor_${1,,} i t0 tool_us harness_us pairs=()
  "$gen" "$fmt" "$big_points" "$base.s2p" || die "generator failed for the floor of $fmt"
  for ((i = 0; i < floor_runs; i++)); do
    rm -f -- "$base.s1p"
    now_us; t0=$REPLY
    "${pin[@]}" "$bin" "$base" >/dev/null 2>&1 || true
    now_us; tool_us=$((REPLY - t0))
    now_us; t0=$REPLY
    "${pin[@]}" "$harness" "$base.s2p" "$base.floor.s1p" || die "the floor harness failed on $fmt"
    now_us; harness_us=$((REPLY - t0))
    pairs+=("$tool_us $harness_us")
  done
  # The floor is only a floor for output of the same shape: the same lines
  # with every digit taken as 9 (the last digits may differ, the fields,
  # widths and marks may not).
  local shape=differs
  if [[ -f $base.s1p ]] && cmp -s <(sed 's/[0-9]/9/g' -- "$base.s1p") <(sed 's/[0-9]/9/g' -- "$base.floor.s1p"); then
    shape=same
  fi
  floor_rows+=("$(printf '%s\n' "${pairs[@]}" | awk -v f="$fmt" -v n="$big_points" -v shape="$shape" '
    function median(a, k,   i, j, v) {
      for (i = 2; i <= k; i++) { v = a[i]; for (j = i - 1; j >= 1 && a[j] > v; j--) a[j + 1] = a[j]; a[j + 1] = v }
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    { t[NR] = $1; h[NR] = $2; r[NR] = $1 / $2 }
    END { printf "%-6s %10.0f %12.0f %8.2f %7s\n", f, median(t, NR) * 1000 / n, median(h, NR) * 1000 / n, median(r, NR), shape }')")
  rm -f -- "$base.s2p" "$base.s1p" "$base.floor.s1p"
}

for fmt in RI MA DB; do
  bench_case "$fmt $big_label" "$fmt" "$big_points" "$runs" yes
  if [[ -n $harness ]]; then
    say "converter beside the plain harness, $fmt $big_label"
    floor_case "$fmt"
  fi
done
if [[ ${S2P_BENCH_CRLF:-0} == 1 ]]; then
  bench_case "RI $big_label crlf" RI "$big_points" "$runs" yes --crlf
fi
# The same RI trace with 10, 17, 18 and 19 significant digits per number and
# in the shortest round-trip style of Python's repr, side by side.
for digits in 10 17 18 19; do
  bench_case "RI $big_label d$digits" RI "$big_points" "$runs" no --digits "$digits"
done
bench_case "RI $big_label repr" RI "$big_points" "$runs" no --repr
for fmt in RI MA DB; do
  bench_case "$fmt 10k" "$fmt" 10000 "$runs" no
done
bench_case "RI 1601" RI 1601 "$small_runs" no

# ---------------------------------------------------------------- report --

revision=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [[ $revision != unknown ]] && ! git -C "$root" diff --quiet HEAD 2>/dev/null; then
  revision="$revision (with local changes)"
fi

echo
echo "s2p2s1p benchmark"
echo "  converter : $bin"
echo "  revision  : $revision"
echo "  clock     : $clock; peak RSS via: $rss_method"
echo "  files     : generated into $tmp (page cache warm); MB = 10^6 bytes"
echo
printf '%-14s %9s %9s %8s %5s %10s %9s %12s %9s %9s  %s\n' \
  file points "in MB" "out MB" runs "best s" "MB/s" "points/s" "RSS MiB" "cat MB/s" exit
printf '%s\n' "$(printf '%.0s-' {1..112})"
printf '%s\n' "${rows[@]}"
echo
echo "  best of $runs timed runs per file (1601-point file: best of $small_runs), process start included;"
echo "  RSS from one extra untimed run; cat MB/s = 'cat FILE >/dev/null', the read floor."
if [[ -n $rss_floor_kib ]]; then
  echo "  RSS \"<N\": below what the python3 wrapper can see (its own footprint)."
fi
ten=${mbps["RI $big_label d10"]:-}
if [[ -n $ten ]]; then
  echo
  echo "Digits per number, RI $big_label (MB/s, share of the 10-digit file):"
  for kind in d10 d17 d18 d19 repr; do
    value=${mbps["RI $big_label $kind"]:-}
    [[ -n $value ]] || continue
    awk -v k="$kind" -v v="$value" -v t="$ten" 'BEGIN { printf "  %-5s %8.1f MB/s %6.0f %%\n", k, v, 100 * v / t }'
  done
fi
if ((${#floor_rows[@]} > 0)); then
  echo
  echo "Converter beside the plain harness, $big_label points${pin:+, on CPU ${S2P_BENCH_CPU}} (ns per line, medians of $floor_runs pairs run in turns):"
  printf '%-6s %10s %12s %8s %7s\n' format converter harness ratio shape
  printf '%s\n' "${floor_rows[@]}"
  echo "  harness: $harness (large-block reads, fast_float off the block, doubles with exp and one division, nine places from an integer)"
  echo "  shape: \"same\" when both outputs match with every digit taken as 9 (the same lines, fields, widths and marks)"
fi
if [[ -n $small_ms ]]; then
  echo
  echo "1,601-point RI conversion: $small_ms ms (best of $small_runs, process start included)"
fi
if ((${#notes[@]} > 0)); then
  echo
  echo "Notes:"
  printf '  %s\n' "${notes[@]}"
fi
exit 0
