#!/usr/bin/env bash
# Builds each package twice, in two build folders at different paths, with
# SOURCE_DATE_EPOCH taken from the last commit, and compares the packages
# byte for byte: the .deb of the Linux build and, given "windows", the .zip
# of each Windows build.
#
#   scripts/check-reproducible.sh FOLDER [windows]
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

if [ $# -lt 1 ]; then
    echo "usage: $0 FOLDER [windows]" >&2
    exit 2
fi
mkdir -p "$1"
work=$(cd "$1" && pwd)
targets=(linux)
[ "${2:-}" = windows ] && targets+=(win64 win32)

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4

failures=0
# package TARGET FOLDER: configures, builds and packages the program alone.
package() {
    local target=$1 folder=$2 toolchain=()
    case $target in
        win64) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchain-x86_64-w64-mingw32.cmake") ;;
        win32) toolchain=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchain-i686-w64-mingw32.cmake") ;;
    esac
    rm -rf "$folder"
    scripts/configure.sh "$folder" -DS2P_BUILD_TESTS=OFF -DS2P_WERROR=ON "${toolchain[@]}" >"$folder.log" 2>&1 &&
        cmake --build "$folder" -j"$jobs" >>"$folder.log" 2>&1 &&
        cpack --config "$folder/CPackConfig.cmake" -B "$folder/packages" >>"$folder.log" 2>&1 ||
        { cat "$folder.log" >&2; return 1; }
}

for target in "${targets[@]}"; do
    first=$work/first-$target
    second=$work/the/second/build-$target
    mkdir -p "$(dirname "$second")"
    package "$target" "$first" && package "$target" "$second" || { failures=$((failures + 1)); continue; }
    for built in "$first"/packages/*.deb "$first"/packages/*.zip; do
        [ -f "$built" ] || continue
        name=$(basename "$built")
        if cmp -s "$built" "$second/packages/$name"; then
            echo "reproducible: $name ($(sha256sum <"$built" | cut -c1-16))"
        else
            echo "check-reproducible: $name differs between $first and $second" >&2
            failures=$((failures + 1))
        fi
    done
done

if [ "$failures" -ne 0 ]; then
    echo "check-reproducible: $failures package(s) not reproducible" >&2
    exit 1
fi
echo "check-reproducible: every package built twice came out the same"
