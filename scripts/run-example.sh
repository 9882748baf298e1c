#!/usr/bin/env bash
# Builds the converter and converts the bundled examples, showing the first
# lines of each result.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DS2P_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

for base in examples/lowpass_ri examples/lowpass_ma examples/lowpass_db; do
    if build/s2p2s1p "$base"; then
        echo "== $base.s1p (exit code 0)"
        head -n 6 "$base.s1p"
    else
        echo "== $base: not converted (exit code 1)"
    fi
done
