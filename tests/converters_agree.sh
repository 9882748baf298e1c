#!/usr/bin/env bash
# Converts every input with each build of the converter and fails unless all
# builds end with the same exit code and write byte-identical files.
#
#   converters_agree.sh CONVERTERS SCRATCH INPUT_DIR...
#
# CONVERTERS lists one build per line: a name, then the command that runs
# that converter, tab-separated (a launcher such as wine-run.sh may come
# before the program). Every INPUT_DIR/*.s2p is converted. SCRATCH is
# emptied and receives one folder per build.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 CONVERTERS SCRATCH INPUT_DIR..." >&2
    exit 2
fi
list=$1
scratch=$2
shift 2

names=()
commands=()
while IFS= read -r line || [ -n "$line" ]; do
    [ -z "$line" ] && continue
    names+=("${line%%$'\t'*}")
    commands+=("${line#*$'\t'}")
done <"$list"
if [ ${#names[@]} -lt 2 ]; then
    echo "need at least two converters in $list, found ${#names[@]}" >&2
    exit 1
fi

inputs=()
for dir in "$@"; do
    for file in "$dir"/*.s2p; do
        [ -f "$file" ] && inputs+=("$file")
    done
done
if [ ${#inputs[@]} -eq 0 ]; then
    echo "no .s2p inputs in: $*" >&2
    exit 1
fi

rm -rf "$scratch"
mkdir -p "$scratch"

# One build's run over all inputs: each input in a folder of its own (input
# folders may share file names), the exit code beside the output.
convert_all() {
    local index=$1
    local name=${names[$index]}
    local -a command
    IFS=$'\t' read -r -a command <<<"${commands[$index]}"
    local i
    for i in "${!inputs[@]}"; do
        local work="$scratch/$name/$i"
        mkdir -p "$work"
        cp "${inputs[$i]}" "$work/"
        local base
        base=$(basename "${inputs[$i]}" .s2p)
        local code=0
        (cd "$work" && "${command[@]}" "$base" </dev/null >"$work/console.txt" 2>&1) || code=$?
        echo "$code" >"$work/exit-code"
    done
}

for index in "${!names[@]}"; do
    IFS=$'\t' read -r -a words <<<"${commands[$index]}"
    program=${words[${#words[@]}-1]}  # the launcher's arguments come first
    if [ ! -f "$program" ]; then
        echo "${names[$index]}: no converter at $program" >&2
        exit 1
    fi
done

pids=()
for index in "${!names[@]}"; do
    convert_all "$index" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

reference=${names[0]}
differences=0
created=0
for i in "${!inputs[@]}"; do
    input=${inputs[$i]}
    base=$(basename "$input" .s2p)
    expected_dir="$scratch/$reference/$i"
    expected_code=$(cat "$expected_dir/exit-code")
    [ -f "$expected_dir/$base.s1p" ] && created=$((created + 1))
    for name in "${names[@]:1}"; do
        actual_dir="$scratch/$name/$i"
        actual_code=$(cat "$actual_dir/exit-code")
        if [ "$actual_code" != "$expected_code" ]; then
            echo "DIFFERENT $input: exit code $expected_code ($reference), $actual_code ($name)"
            differences=$((differences + 1))
            continue
        fi
        if [ -f "$expected_dir/$base.s1p" ] && [ -f "$actual_dir/$base.s1p" ]; then
            if ! cmp "$expected_dir/$base.s1p" "$actual_dir/$base.s1p"; then
                echo "DIFFERENT $input: $base.s1p of $reference and of $name"
                diff <(od -c "$expected_dir/$base.s1p") <(od -c "$actual_dir/$base.s1p") | head -n 20 || true
                differences=$((differences + 1))
            fi
        elif [ -f "$expected_dir/$base.s1p" ] || [ -f "$actual_dir/$base.s1p" ]; then
            echo "DIFFERENT $input: only one of $reference and $name wrote $base.s1p"
            differences=$((differences + 1))
        fi
    done
done

echo "${#inputs[@]} inputs, ${#names[@]} converters (${names[*]}): $created converted by $reference, $differences differences"
if [ "$created" -eq 0 ]; then
    echo "no input was converted: nothing was compared" >&2
    exit 1
fi
[ "$differences" -eq 0 ]
