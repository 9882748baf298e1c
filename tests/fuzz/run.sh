#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (address and undefined-behaviour
# sanitizers on), runs each over its seed corpus, then fuzzes each for a
# bounded time. A finding fails the run; its reproducer stays in the build
# folder (build-fuzz/findings/HARNESS/), with the harness's output beside it.
#
#   tests/fuzz/run.sh
#
# Environment (optional):
#   S2P_FUZZ_SECONDS   fuzzing time per harness (default 30; 0: corpus run only)
#   S2P_FUZZ_BUILD     build folder (default build-fuzz)
#   S2P_FUZZ_CXX       the clang C++ compiler (default clang++, else the newest clang++-N)
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${S2P_FUZZ_SECONDS:-30}
build=${S2P_FUZZ_BUILD:-build-fuzz}
cxx=${S2P_FUZZ_CXX:-$(command -v clang++ ||
    find /usr/bin -maxdepth 1 -name 'clang++-[0-9]*' | sort -V | tail -n 1)}
[[ -n $cxx ]] || { echo "no clang++ found: scripts/install-deps.sh installs it" >&2; exit 2; }
jobs=$(nproc 2>/dev/null || echo 2)
[[ $seconds =~ ^[0-9]+$ ]] || { echo "S2P_FUZZ_SECONDS must be a whole number" >&2; exit 2; }

scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DS2P_FUZZ=ON -DS2P_BUILD_TESTS=OFF -DS2P_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" --target number_reading_fuzz picture_format_fuzz conversion_fuzz chunked_conversion_fuzz

# The conversion harness writes its files on a RAM disk when there is one.
ram=/dev/shm
[[ -d $ram && -w $ram ]] || ram=${TMPDIR:-/tmp}
export S2P_FUZZ_FOLDER=$ram
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for harness in number_reading picture_format conversion chunked_conversion; do
    program=$build/tests/fuzz/${harness}_fuzz
    seeds=tests/fuzz/corpus/$harness
    findings=$build/findings/$harness
    grown=$build/corpus/$harness  # what fuzzing adds; the seeds stay as they are
    mkdir -p "$findings" "$grown"
    log=$findings/fuzz.log
    echo "== $harness: corpus run"
    if ! "$program" -dict="tests/fuzz/$harness.dict" -artifact_prefix="$findings/" \
            -runs=0 "$seeds" >"$log" 2>&1; then
        tail -n 30 "$log"
        failed+=("$harness (corpus)")
        continue
    fi
    if ((seconds > 0)); then
        echo "== $harness: fuzzing for $seconds s"
        if ! "$program" -dict="tests/fuzz/$harness.dict" -artifact_prefix="$findings/" \
                -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
                "$grown" "$seeds" >>"$log" 2>&1; then
            tail -n 30 "$log"
            failed+=("$harness (fuzzing)")
            continue
        fi
        # libFuzzer's closing line: "Done N runs in S second(s)".
        grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 | sed "s/^/   $harness: /"
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzzing found faults in: ${failed[*]}; reproducers in $build/findings/" >&2
    exit 1
fi
echo "fuzzing: no findings"
