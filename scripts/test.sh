#!/usr/bin/env bash
# Builds the converter and runs every test suite: the Linux release build,
# the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests built with ThreadSanitizer, the fuzz harnesses, the
# 64-bit and 32-bit Windows builds under wine, a check that all three builds
# convert the bundled files to the same bytes, and the packages.
#
# Each suite announces itself with a "== suite NAME" line and ends with
# its count of passed tests or its verdict; a suite that finds no tests
# fails the run.
#
#   scripts/test.sh                 # every suite
#   scripts/test.sh --list-suites   # their names, in the order they run
set -euo pipefail
cd "$(dirname "$0")/.."

# The suites, the one list of them: scripts/fresh-clone-check.sh asks for it.
suites=(linux-release mutations linux-sanitize linux-tsan fuzz win64 win32 cross-platform packages
    reproducible)
if [[ ${1:-} == --list-suites ]]; then
    printf '%s\n' "${suites[@]}"
    exit 0
fi

# announce NAME: the line that starts a suite, for a name of the list only.
announce() {
    local known
    for known in "${suites[@]}"; do
        if [[ $known == "$1" ]]; then
            echo "== suite $1"
            return
        fi
    done
    echo "test.sh: suite $1 is not in the list of suites" >&2
    exit 2
}
scripts/install-deps.sh all

jobs=$(nproc 2>/dev/null || echo 2)
# Packages carry the time of the last commit, so that two builds agree.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

# configure FOLDER CMAKE_ARGUMENT...: every option of the project is given
# (scripts/configure.sh; the arguments override the defaults), so that an
# earlier cache in the folder cannot change the build. A compiler warning
# fails the build.
configure() {
    local folder=$1
    shift
    scripts/configure.sh "$folder" -DS2P_BUILD_TESTS=ON -DS2P_WERROR=ON "$@"
}

# suite NAME FOLDER [CTEST_ARGUMENT...]
suite() {
    local name=$1 folder=$2
    shift 2
    announce "$name"
    ctest --test-dir "$folder" --output-on-failure --no-tests=error -j"$jobs" "$@"
}

configure build -DCMAKE_BUILD_TYPE=Release \
    -DS2P_WINDOWS_BUILDS="win64=$PWD/build-win64;win32=$PWD/build-win32"
cmake --build build -j"$jobs"
suite linux-release build -LE cross_platform

# Each promise of tests/mutations/list broken on purpose in the release
# build, one at a time: the test named for it must fail.
announce mutations
tests/mutations/run.sh build

configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DS2P_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
suite linux-sanitize build-sanitize

# The tests where threads meet (a control event during a conversion, which
# must touch no channel of the main thread), built with ThreadSanitizer: a
# data race fails them.
configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DS2P_THREAD_SANITIZE=ON
threaded_tests=(control_events_test channels_test replacement_test chunked_conversion_test many_files_test)
cmake --build build-tsan -j"$jobs" --target "${threaded_tests[@]}"
# ThreadSanitizer cannot map its shadow memory on kernels that randomise
# addresses with many bits; without randomisation it always can.
no_aslr=()
if setarch "$(uname -m)" -R true 2>/dev/null; then no_aslr=(setarch "$(uname -m)" -R); fi
announce linux-tsan
for test in "${threaded_tests[@]}"; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "${no_aslr[@]}" "build-tsan/tests/$test"
done

# libFuzzer harnesses: the seed corpora, then a bounded fuzzing run of each
# (S2P_FUZZ_SECONDS, default 30 s per harness).
announce fuzz
tests/fuzz/run.sh

windows_start=$SECONDS
for target in win64:x86_64 win32:i686; do
    folder=build-${target%%:*}
    configure "$folder" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-${target#*:}-w64-mingw32.cmake"
    cmake --build "$folder" -j"$jobs"
    suite "${target%%:*}" "$folder"
done
echo "Windows builds and their tests took $((SECONDS - windows_start)) s"

suite cross-platform build -L cross_platform

# The packages, built and checked from the folders above: a .deb from the
# Linux build, a .zip from each Windows build (scripts/check-packages.sh).
announce packages
scripts/check-packages.sh build win64=build-win64 win32=build-win32

# Each package built twice, in folders at different paths, must come out
# byte for byte the same.
announce reproducible
scripts/check-reproducible.sh build-reproducible windows
