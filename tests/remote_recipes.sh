#!/usr/bin/env bash
# The README's recipes for converting on other machines, run as the README
# shows them, against a real sshd on 127.0.0.1. Every indented block of the
# README that names host1 is taken out of the README and run with bash in
# a folder holding `archive`, a tree of 1,601-point files; host1 and host2
# are ssh names of this machine, where a login lands in a folder of its
# own with the converter on PATH. Each run must convert exactly what a
# local run converts, to the same bytes, fail as the local run fails (one
# file has no option line), go through sshd, and leave nothing behind on
# the remote side. The files per second of each recipe are printed, not
# checked.
#
#   remote_recipes.sh CONVERTER README WORK_FOLDER
#
# The sshd runs as the current user with its own configuration, host key
# and a key made for the test, on a spare port, and is stopped at the end,
# also when a check fails. Exit 77 (skipped) with one line when a tool is
# missing or sshd cannot start here.
set -euo pipefail
converter=$(realpath -- "$1")
readme=$(realpath -- "$2")
work=$3
export LC_ALL=C

skip() { echo "skipped: $*"; exit 77; }
rm -rf -- "$work"
mkdir -p -- "$work"
work=$(realpath -- "$work")
trap stop_sshd EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
source "$(dirname -- "${BASH_SOURCE[0]}")/support/local_sshd.sh"

# ---------------------------------------------------------------- tree ---
# 1,001 files of 1,601 points, from eight different sweeps, in folders and
# with names that have spaces; one name with a quote and a line break, one
# a symbolic link; one file without an option line, which neither run
# converts.
make_sweep() {
    awk -v seed="$1" 'BEGIN {
        printf "! sweep %d\n# Hz S RI R 50\n", seed
        for (k = 0; k < 1601; k++) {
            f = 1e6 + k * 3.74375e6; w = f / (5e9 + seed * 1e8)
            printf "%.1f %.9E %.9E %.9E %.9E %.9E %.9E %.9E %.9E\n", f,
                0.1 * cos(3 * w), -0.2 * sin(3 * w), 0.9 * cos(w), -0.9 * sin(w),
                0.9 * cos(w), -0.9 * sin(w), 0.1 * cos(2 * w + seed), 0.15 * sin(2 * w)
        }
    }'
}
files=1000
sweeps=()
for ((s = 0; s < 8; s++)); do sweeps+=("$(make_sweep "$s")"); done
tree=$work/local
for ((i = 0; i < 15; i++)); do mkdir -p "$tree/archive/lot $((i % 5))/run $((i % 3))"; done
for ((i = 0; i < files; i++)); do
    printf '%s\n' "${sweeps[i % 8]}" >"$tree/archive/lot $((i % 5))/run $((i % 3))/dut $i.s2p"
done
mv "$tree/archive/lot 0/run 0/dut 0.s2p" "$tree/archive/lot 0/run 0/it's \"dut\"
0.s2p"
printf '! no option line\n1 0.5 0 0.5 0 0.5 0 0.5 0\n' >"$tree/archive/lot 1/run 1/notch.s2p"
# A name that is a symbolic link to a file elsewhere converts like the file.
mkdir -p "$work/elsewhere"
printf '%s\n' "${sweeps[3]}" >"$work/elsewhere/linked.s2p"
ln -s ../../../../elsewhere/linked.s2p "$tree/archive/lot 2/run 2/linked.s2p"
((files += 1))

# The local run every recipe must match: the same inputs (hard links).
cp -al "$tree" "$work/reference"
local_status=0
(cd "$work/reference" && find archive -name '*.s2p' -print0 | xargs -0 "$converter") 2>/dev/null ||
    local_status=$?
converted=$(find "$work/reference/archive" -name '*.s1p' -printf x | wc -c)
if [[ $local_status == 0 || $converted != "$files" ]]; then
    echo "the local run: exit $local_status, $converted of $files files converted" >&2
    exit 1
fi

# ------------------------------------------------------------- recipes ---
mapfile -d '' recipes < <(readme_recipes "$readme")
((${#recipes[@]} >= 2)) || { echo "the README shows ${#recipes[@]} recipes with host1, not the two" >&2; exit 1; }

status=0
number=0
for recipe in "${recipes[@]}"; do
    number=$((number + 1))
    name="recipe $number ($(grep -m1 -o 'parallel .*' <<<"$recipe"))"
    find "$tree" -name '*.s1p' -delete
    # An earlier output, which the recipe must replace.
    earlier=$(find "$tree/archive" -name '*.s2p' -print -quit)
    echo 'an earlier output' >"${earlier%.s2p}.s1p"
    : >"$work/remote-runs"
    started=$(date +%s%N)
    recipe_status=0
    (cd "$tree" && HOME=$work/local-home bash -c "$recipe") 2>"$work/recipe.err" || recipe_status=$?
    ended=$(date +%s%N)
    if [[ $recipe_status == 0 ]]; then
        echo "$name: exit 0, though notch.s2p cannot be converted" >&2
        status=1
    fi
    if ! grep -q 'notch' "$work/recipe.err"; then
        echo "$name: no line names notch.s2p on standard error" >&2
        status=1
    fi
    if grep -v 'notch' "$work/recipe.err" | grep . >&2; then
        echo "$name: more on standard error than the failed file" >&2
        status=1
    fi
    if [[ ! -s $work/remote-runs ]]; then
        echo "$name: the converter did not run through sshd" >&2
        status=1
    fi
    if ! diff -r "$work/reference/archive" "$tree/archive" >&2; then
        echo "$name: the outputs differ from the local run's" >&2
        status=1
    fi
    left=$(find "$tree" -maxdepth 1 -name '.s1p-*')
    if [[ -n $left ]]; then
        echo "$name: left $left here" >&2
        status=1
    fi
    left=$(find "$remote" -mindepth 1 ! -path "$remote/home" ! -path "$remote/tmp" | head -n 20) || true
    if [[ -n $left ]]; then
        printf '%s\n' "$left" >&2
        echo "$name: left the above (and maybe more) on the remote side" >&2
        status=1
    fi
    NAME=$name awk -v n="$files" -v ns=$((ended - started)) \
        'BEGIN { printf "%s: %d files of 1,601 points in %.2f s, %.0f files/s\n", ENVIRON["NAME"], n, ns / 1e9, n / (ns / 1e9) }'
done
# The trees take 600 MB; they stay for a look only after a failure.
((status != 0)) || rm -rf -- "$tree" "$work/reference"
exit $status
