#!/usr/bin/env bash
# Breaks each promise of tests/mutations/list on purpose, one at a time, and
# fails unless the test named for it then fails. First every named test
# must pass on the code as it is (all of them in one run). Then for each
# entry: the edit is made (its text must occur exactly once in the file);
# only the named targets are rebuilt; the test must fail; the file is
# restored. At the end the build folder is rebuilt from the restored
# sources, so it holds the real code again.
#
#   tests/mutations/run.sh [BUILD] [LIST]   (default build, tests/mutations/list)
#
# The build folder must be configured already (scripts/test.sh does it).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
list=${2:-tests/mutations/list}
jobs=$(nproc 2>/dev/null || echo 2)
[[ -f $build/CMakeCache.txt ]] || { echo "mutations: $build is not a configured build folder" >&2; exit 2; }

# One entry: "file:", "from:", "to:", "build:" and "test:" lines, each
# field once; entries are separated by blank lines; "#" starts a comment.
entries_file=$(mktemp)
saved=""
touched=no
restore() {
    if [[ -n $saved ]]; then
        cat "$saved" >"$current_file"  # new contents, a new time: make rebuilds it
        rm -f "$saved"
        saved=""
    fi
}
trap 'restore; rm -f "$entries_file"' EXIT

# Splits the list into one line per entry, the fields LINE FILE FROM TO
# BUILD TEST apart by the byte 31 (a tab would let empty fields vanish).
awk -v list="$list" '
    function flush() {
        if (count == 0) return
        for (k in need) if (!(k in field)) { printf "%s:%d: entry without \"%s:\"\n", list, start, k > "/dev/stderr"; bad = 1 }
        printf "%d\037%s\037%s\037%s\037%s\037%s\n", start, field["file"], field["from"], field["to"], field["build"], field["test"]
        delete field; count = 0
    }
    BEGIN { need["file"]; need["from"]; need["to"]; need["build"]; need["test"] }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    {
        if (count == 0) start = NR
        if (!match($0, /^(file|from|to|build|test):( |$)/)) { printf "%s:%d: not a field: %s\n", list, NR, $0 > "/dev/stderr"; bad = 1; next }
        key = substr($0, 1, index($0, ":") - 1)
        value = substr($0, RLENGTH + 1)
        if (key in field) { printf "%s:%d: \"%s:\" given twice\n", list, NR, key > "/dev/stderr"; bad = 1 }
        field[key] = value; count++
    }
    END { flush(); exit bad }' "$list" >"$entries_file"

total=$(wc -l <"$entries_file")
((total > 0)) || { echo "mutations: $list lists no mutation" >&2; exit 1; }

# replace FILE FROM TO: the one occurrence of FROM becomes TO; fails when
# FROM occurs more or less than once.
replace() {
    FROM=$2 TO=$3 perl -0777 -i -pe '
        my $n = () = /\Q$ENV{FROM}\E/g;
        die "occurs $n times\n" if $n != 1;
        s/\Q$ENV{FROM}\E/$ENV{TO}/' "$1"
}

# A mutation often makes a test wait for something that never comes; the
# test's own time limits are generous, so a mutated run is cut off sooner
# (S2P_MUTATION_TIMEOUT seconds, default 30), which fails the test as well.
# Every listed test passes well within that on the real code.
mutation_timeout=${S2P_MUTATION_TIMEOUT:-30}
run_test() {
    ctest --test-dir "$build" --no-tests=error -j"$jobs" --timeout "$mutation_timeout" -R "$1" >"$2" 2>&1
}

caught=0
problems=()
log=$build/mutations.log
: >"$log"
fail_now() {
    printf '%s\n' "${problems[@]}" >&2
    echo "mutations: see $log" >&2
    exit 1
}

# First the code as it is: every named target built at once, each pattern
# naming at least one test, and all the named tests passing, run together.
mapfile -t all_targets < <(cut -d $'\037' -f5 "$entries_file" | tr ' ' '\n' | sed '/^$/d' | sort -u)
if ! cmake --build "$build" -j"$jobs" --target "${all_targets[@]}" >>"$log" 2>&1; then
    problems+=("the targets of the list do not build: ${all_targets[*]}")
    fail_now
fi
# (ctest's patterns take few groups, so the tests go by number: -I 0,0,0,N,...)
numbers=()
while IFS=$'\037' read -r -u 3 line current_file from to targets test; do
    mapfile -t named < <(ctest --test-dir "$build" -N -R "$test" | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p')
    if ((${#named[@]} == 0)); then
        problems+=("$list:$line ($current_file): the pattern \"$test\" names no test")
    fi
    numbers+=("${named[@]}")
done 3<"$entries_file"
((${#problems[@]} == 0)) || fail_now
echo "== the listed tests on the code as it is"
selection=0,0,0$(printf ',%s' $(printf '%s\n' "${numbers[@]}" | sort -un))
if ! ctest --test-dir "$build" --no-tests=error -j"$jobs" --timeout "$mutation_timeout" -I "$selection" >"$log.entry" 2>&1; then
    cat "$log.entry" >>"$log"
    problems+=("the listed tests do not all pass on the code as it is:"
        "$(grep -E '^[[:space:]]*[0-9]+ - ' "$log.entry" || true)")
    fail_now
fi

while IFS=$'\037' read -r -u 3 line current_file from to targets test; do
    where="$list:$line ($current_file)"
    echo "== mutation $where: $test"
    read -ra target_list <<<"$targets"
    started=$SECONDS
    saved=$(mktemp)
    cp "$current_file" "$saved"
    if ! error=$(replace "$current_file" "$from" "$to" 2>&1); then
        restore
        problems+=("$where: the edit no longer applies: \"$from\" ${error%$'\n'}")
        continue
    fi
    touched=yes
    if ! cmake --build "$build" -j"$jobs" --target "${target_list[@]}" >>"$log" 2>&1; then
        # A mutation the compiler refuses proves nothing about the tests.
        restore
        problems+=("$where: the mutated code does not build")
        continue
    fi
    if run_test "$test" "$log.entry"; then
        restore
        problems+=("$where: SURVIVED: \"$from\" -> \"$to\" passes \"$test\"")
    else
        restore
        caught=$((caught + 1))
        echo "   caught ($((SECONDS - started)) s)"
    fi
done 3<"$entries_file"
rm -f "$log.entry"

if [[ $touched = yes ]]; then
    cmake --build "$build" -j"$jobs" >>"$log" 2>&1
fi
echo "mutations: $caught of $total caught in $SECONDS s"
((${#problems[@]} == 0)) || fail_now
