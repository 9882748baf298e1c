#!/usr/bin/env bash
# Follows docs/BUILDING.md on a fresh copy of the repository: clones the current
# commit into a scratch folder, runs the example command and then the test
# command there, in that order, and fails unless every suite of the test
# command ran tests and passed.
#
#   scripts/fresh-clone-check.sh [SCRATCH]
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=${1:-$(mktemp -d)}
clone=$scratch/clone
rm -rf "$clone"
git clone --quiet --no-hardlinks . "$clone"
git -C "$clone" checkout --quiet "$(git rev-parse HEAD)"
# The suites the test command runs, by the names it announces them with.
mapfile -t expected_suites < <("$clone/scripts/test.sh" --list-suites)

echo "== example command, in $clone"
(cd "$clone" && scripts/run-example.sh)

echo "== test command, in $clone"
log=$scratch/test.log
(cd "$clone" && scripts/test.sh) 2>&1 | tee "$log"

# Each suite must report passed tests before the next suite begins: ctest's
# "100% tests passed, 0 tests failed out of N", for test programs run
# directly GoogleTest's "[  PASSED  ] N tests." with N > 0, the mutation
# script's "mutations: N of N caught"; or, for suites without counts, their
# verdict line.
missing=()
for name in "${expected_suites[@]}"; do
    counted=$(awk -v suite="== suite $name" '
        $0 == suite { inside = 1; next }
        inside && /^== suite / { inside = 0 }
        inside && /tests passed, 0 tests failed out of [1-9]/ { print $NF " tests passed"; exit }
        inside && /^\[  PASSED  \] [1-9][0-9]* test/ { passed += $4 }
        inside && $1 == "mutations:" && $3 == "of" && $5 == "caught" && $2 == $4 && $2 > 0 {
            print $2 " mutations caught"; exit }
        inside && ($0 == "fuzzing: no findings" || $0 == "check-packages: all packages passed" ||
                   $0 == "check-reproducible: every package built twice came out the same") {
            print $0; exit }
        END { if (passed) print passed " tests passed" }' "$log" | head -n 1)
    if [ -z "$counted" ]; then
        missing+=("$name")
    else
        echo "suite $name: $counted"
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "suites that did not run or did not pass: ${missing[*]}" >&2
    exit 1
fi
