#!/usr/bin/env bash
# Builds the converter and runs every test: the release build, then the
# same suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz harnesses,
# then the 64-bit and 32-bit Windows builds under wine, and finally a check
# that all three builds convert the bundled files to the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
    -DS2P_WINDOWS_BUILDS="win64=$PWD/build-win64;win32=$PWD/build-win32"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" -LE cross_platform

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DS2P_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# libFuzzer harnesses: the seed corpora, then a bounded fuzzing run of each
# (S2P_FUZZ_SECONDS, default 30 s per harness).
tests/fuzz/run.sh

windows_start=$SECONDS
for target in win64:x86_64 win32:i686; do
    folder=build-${target%%:*}
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-${target#*:}-w64-mingw32.cmake"
    cmake --build "$folder" -j"$jobs"
    ctest --test-dir "$folder" --output-on-failure -j"$jobs"
done
echo "Windows builds and their tests took $((SECONDS - windows_start)) s"

ctest --test-dir build --output-on-failure -L cross_platform
