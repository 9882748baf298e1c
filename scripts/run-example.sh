#!/usr/bin/env bash
# Builds the converter alone (no tests) in build-example/ and converts the
# bundled examples, showing the first lines of each result.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build

# Every option is given (scripts/configure.sh), so an earlier cache in the
# folder cannot change what is built.
scripts/configure.sh build-example -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF >/dev/null
cmake --build build-example -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

for base in examples/lowpass_ri examples/lowpass_ma examples/lowpass_db; do
    if build-example/s2p2s1p "$base"; then
        echo "== $base.s1p (exit code 0)"
        head -n 6 "$base.s1p"
    else
        echo "== $base: not converted (exit code 1)"
    fi
done
