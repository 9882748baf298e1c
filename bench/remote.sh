#!/usr/bin/env bash
# Converting on another machine: the README's two recipes (batches of 500
# names as tar over ssh, and in place on shared storage) against an sshd on
# 127.0.0.1 (tests/support/local_sshd.sh), side by side with a local run
# (find | xargs -0 s2p2s1p) and with GNU parallel's own per-file transfer
# (--transferfile {} --return {.}.s1p --cleanup, one job a file; it needs
# rsync). Files of 1,601 points; it prints files per second and only
# reports figures.
#
#   bench/remote.sh
#
# Environment (all optional):
#   S2P_BIN              converter to measure (default build-bench/s2p2s1p)
#   S2P_BENCH_BUILD_DIR  build tree (default build-bench)
#   S2P_BENCH_SKIP_BUILD 1: use the existing build tree as it is
#   S2P_REMOTE_FILES     files for the local run and the recipes (default 1000)
#   S2P_REMOTE_PER_FILE  files for the per-file transfer (default 100: it is slow)
#   S2P_REMOTE_RUNS      timed runs of each way but the per-file one, best counts (default 3)
#   TMPDIR               where the files are made
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${S2P_BENCH_BUILD_DIR:-$root/build-bench}
files=${S2P_REMOTE_FILES:-1000}
per_file=${S2P_REMOTE_PER_FILE:-100}
runs=${S2P_REMOTE_RUNS:-3}

say() { printf '%s\n' "$*" >&2; }
die() { say "remote.sh: $*"; exit 1; }
skip() { die "$*"; }

if [[ ${S2P_BENCH_SKIP_BUILD:-0} != 1 ]]; then
    say "building Release tree in $build_dir"
    mkdir -p "$build_dir"
    { cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF -DS2P_BUILD_BENCH=ON &&
        cmake --build "$build_dir" --parallel 4 --target s2p2s1p; } >"$build_dir/remote-build.log" 2>&1 ||
        die "build failed, see $build_dir/remote-build.log"
fi
converter=$(realpath "${S2P_BIN:-$build_dir/s2p2s1p}")

work=$(mktemp -d "${TMPDIR:-/tmp}/s2p-remote.XXXXXX")
trap 'stop_sshd; rm -rf -- "$work"' EXIT
trap 'exit 130' INT TERM
source "$root/tests/support/local_sshd.sh"
mapfile -d '' recipes < <(readme_recipes "$root/README.md")
((${#recipes[@]} == 2)) || die "the README shows ${#recipes[@]} recipes with host1, not two"

# One sweep of 1,601 points, copied: the same bytes for every way.
awk 'BEGIN {
    printf "# Hz S RI R 50\n"
    for (k = 0; k < 1601; k++) {
        f = 1e6 + k * 3.74375e6; w = f / 6e9
        printf "%.1f %.9E %.9E %.9E %.9E %.9E %.9E %.9E %.9E\n", f, 0.1 * cos(3 * w), -0.2 * sin(3 * w),
            0.9 * cos(w), -0.9 * sin(w), 0.9 * cos(w), -0.9 * sin(w), 0.1 * cos(2 * w), 0.15 * sin(2 * w)
    }
}' >"$work/sweep.s2p"
make_tree() {  # COUNT: archive/lot_K/dut_I.s2p in $work/tree
    local i
    rm -rf "$work/tree"
    for ((i = 0; i < $1; i++)); do
        mkdir -p "$work/tree/archive/lot_$((i % 5))"
        cp "$work/sweep.s2p" "$work/tree/archive/lot_$((i % 5))/dut_$i.s2p"
    done
}

# time_way COUNT RUNS COMMAND: the best files/s of RUNS runs of COMMAND
# (bash, in the tree), each on fresh outputs; checks that all were made.
time_way() {
    local count=$1 tries=$2 command=$3 best=0 t0 t1 rate made
    for ((r = 0; r < tries; r++)); do
        find "$work/tree" -name '*.s1p' -delete
        t0=$(date +%s%N)
        (cd "$work/tree" && HOME=$work/local-home bash -c "$command") >/dev/null 2>"$work/way.err" ||
            die "failed: $command: $(head -n 3 "$work/way.err")"
        t1=$(date +%s%N)
        made=$(find "$work/tree" -name '*.s1p' -printf x | wc -c)
        ((made == count)) || die "$made of $count outputs: $command"
        rate=$(awk -v n="$count" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
        ((rate > best)) && best=$rate
    done
    echo "$best"
}

say "$files files of 1,601 points, one sshd on this machine as host1 and host2 ($(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg))"
make_tree "$files"
local_rate=$(time_way "$files" "$runs" "find archive -name '*.s2p' -print0 | xargs -0 '$converter'")
tar_rate=$(time_way "$files" "$runs" "${recipes[0]}")
shared_rate=$(time_way "$files" "$runs" "${recipes[1]}")
per_file_rate=0
if command -v rsync >/dev/null; then
    make_tree "$per_file"
    per_file_rate=$(time_way "$per_file" 1 \
        "find archive -name '*.s2p' -print0 | parallel -0 -S host1,host2 --transferfile {} --return {.}.s1p --cleanup s2p2s1p {}")
else
    say "no rsync: the per-file transfer is not measured"
fi

printf '%-44s %10s\n' "way" "files/s"
printf '%-44s %10s\n' "local: find | xargs -0 s2p2s1p" "$local_rate"
printf '%-44s %10s\n' "README: tar batches over ssh" "$tar_rate"
printf '%-44s %10s\n' "README: shared storage, --workdir" "$shared_rate"
printf '%-44s %10s\n' "parallel --transferfile/--return per file" "$per_file_rate"
awk -v t="$tar_rate" -v p="$per_file_rate" -v l="$local_rate" 'BEGIN {
    printf "tar batches: %.2f of the local rate", t / l
    if (p > 0) printf ", %.0fx the per-file transfer", t / p
    printf "\n" }'
