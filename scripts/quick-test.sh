#!/usr/bin/env bash
# The everyday check: configures and builds the Linux release build in
# build/ and runs its unit, end-to-end and terminal tests (seconds). The
# full command, with sanitizers and the Windows builds, is scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
# Every option is given, as the test command gives it (scripts/configure.sh).
scripts/configure.sh build -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=ON -DS2P_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" -LE cross_platform "$@"
