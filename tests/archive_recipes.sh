#!/usr/bin/env bash
# Recipes for a whole tree of files on this machine: find with xargs -0 as
# the README shows it (one process for many files), and GNU parallel with
# this machine as the only host (-S :), a share of the names a job and one
# file a job. Every output is checked against its hand-made expectation;
# names with spaces and quotes included. The recipes for other machines
# are run against a real sshd by remote_recipes.sh.
#
#   archive_recipes.sh CONVERTER WORK_FOLDER
#
# Exit 77 (skipped) when GNU parallel is missing.
set -euo pipefail
converter=$1
work=$2
command -v parallel >/dev/null || { echo "GNU parallel is not installed" >&2; exit 77; }
export LC_ALL=C

rm -rf -- "$work"
mkdir -p -- "$work"
cd -- "$work"

# A tree of 300 two-port files of 1 to 30 points whose reflection is 1/3 at
# every point (S11 = S21 = S12 = S22 = 0.5: a series impedance of 2 R).
make_tree() {
    local i points k folder name
    for ((i = 0; i < 300; i++)); do
        folder="archive/lot $((i % 7))/run $((i % 3))"
        mkdir -p -- "$folder"
        name="$folder/dut $i"
        ((i % 50 == 7)) && name="$folder/it's \"dut\" $i"
        points=$((1 + i % 30))
        {
            printf '# GHz S RI R 50\n'
            for ((k = 1; k <= points; k++)); do printf '%d 0.5 0 0.5 0 0.5 0 0.5 0\n' "$k"; done
        } >"$name.s2p"
        {
            printf '# GHZ S RI R 50\r\n'
            for ((k = 1; k <= points; k++)); do printf '%d  0.333333333  0.000000000\r\n' "$k"; done
        } >"$name.expected"
    done
}

check_tree() {
    local recipe=$1 expected output bad=0 count=0
    while IFS= read -r -d '' expected; do
        output=${expected%.expected}.s1p
        count=$((count + 1))
        if ! cmp -s -- "$expected" "$output"; then
            echo "$recipe: $output is missing or wrong" >&2
            bad=1
        fi
    done < <(find archive -name '*.expected' -print0)
    [[ $count == 300 ]] || { echo "$recipe: $count expectations instead of 300" >&2; bad=1; }
    # Nothing but inputs, expectations and outputs.
    if find archive -type f ! -name '*.s2p' ! -name '*.s1p' ! -name '*.expected' | grep -q .; then
        echo "$recipe: stray files:" >&2
        find archive -type f ! -name '*.s2p' ! -name '*.s1p' ! -name '*.expected' >&2
        bad=1
    fi
    find archive -name '*.s1p' -delete
    return $bad
}

make_tree
status=0

# One machine: find hands the names to as few processes as the command line
# allows, and each converts its names on every processor.
find archive -name '*.s2p' -print0 | xargs -0 "$converter"
check_tree "find | xargs -0" || status=1

# Several machines: each job takes a share of the names (-X), the inputs go
# to the host, the outputs come back and the host's copies are removed. With
# -S : the host is this machine, where nothing needs to travel.
find archive -name '*.s2p' -print0 |
    parallel -0 -X -S : --transferfile {} --return {.}.s1p --cleanup "$converter" 2>parallel.err
if grep -v 'ignored as there are no remote --sshlogin' parallel.err >&2; then status=1; fi
check_tree "parallel -S :" || status=1

# One job per file works too, only slower (a process per file).
find archive -name '*.s2p' -print0 | parallel -0 -S : "$converter" {}
check_tree "parallel, one file a job" || status=1

exit $status
