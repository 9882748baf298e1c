#!/usr/bin/env bash
# Follows docs/BUILDING.md on a fresh copy of the repository: clones the current
# commit into a scratch folder, runs the example command and then the test
# command there, in that order, and fails unless every suite of the test
# command ran tests and passed.
#
#   scripts/fresh-clone-check.sh [SCRATCH]
set -euo pipefail
cd "$(dirname "$0")/.."

# The suites scripts/test.sh runs, by the names it announces them with.
expected_suites=(linux-release linux-sanitize linux-tsan win64 win32 cross-platform)

scratch=${1:-$(mktemp -d)}
clone=$scratch/clone
rm -rf "$clone"
git clone --quiet --no-hardlinks . "$clone"
git -C "$clone" checkout --quiet "$(git rev-parse HEAD)"

echo "== example command, in $clone"
(cd "$clone" && scripts/run-example.sh)

echo "== test command, in $clone"
log=$scratch/test.log
(cd "$clone" && scripts/test.sh) 2>&1 | tee "$log"

# Each suite must report passed tests before the next suite begins: ctest's
# "100% tests passed, 0 tests failed out of N" or, for test programs run
# directly, GoogleTest's "[  PASSED  ] N tests." with N > 0.
missing=()
for name in "${expected_suites[@]}"; do
    counted=$(awk -v suite="== suite $name" '
        $0 == suite { inside = 1; next }
        inside && /^== suite / { inside = 0 }
        inside && /tests passed, 0 tests failed out of [1-9]/ { print $NF; exit }
        inside && /^\[  PASSED  \] [1-9][0-9]* test/ { passed += $4 }
        END { if (passed) print passed }' "$log" | head -n 1)
    if [ -z "$counted" ]; then
        missing+=("$name")
    else
        echo "suite $name: $counted tests passed"
    fi
done
# The fuzz harnesses report no counts of their own, only their verdict.
grep -qx "fuzzing: no findings" "$log" || missing+=(fuzz)
if [ ${#missing[@]} -gt 0 ]; then
    echo "suites that did not run or did not pass: ${missing[*]}" >&2
    exit 1
fi
