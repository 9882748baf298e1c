#!/usr/bin/env bash
# Configures a build folder with every option of the project given, so that
# an earlier cache in the folder cannot change what is built: each option()
# and cached setting of the project's CMake files at its default, then
# CMAKE_BUILD_TYPE Release, then the arguments, which override them. The
# scripts that configure a build (test.sh, quick-test.sh, run-example.sh,
# tests/fuzz/run.sh) all go through here, so an option added to the CMake
# files is pinned by every one of them at once.
#
#   scripts/configure.sh FOLDER [CMAKE_ARGUMENT...]
#   scripts/configure.sh --defaults     # prints the pinned settings
set -euo pipefail
cd "$(dirname "$0")/.."

# option(NAME "text" ON|OFF) and set(NAME "value" CACHE TYPE "text"), also
# when the call runs over several lines.
defaults() {
    perl -0777 -ne '
        while (/\boption\(\s*(S2P_\w+)\s+"[^"]*"\s+(ON|OFF)\s*\)/g) { print "-D$1=$2\n" }
        while (/\bset\(\s*(S2P_\w+)\s+"([^"]*)"\s+CACHE\s+(?:STRING|BOOL|PATH)\b/g) { print "-D$1=$2\n" }
    ' $(git ls-files '*CMakeLists.txt' '*.cmake' 2>/dev/null || ls CMakeLists.txt cmake/*.cmake) | sort -u
}

if [[ ${1:-} == --defaults ]]; then
    defaults
    exit 0
fi
[[ $# -ge 1 ]] || { echo "usage: $0 FOLDER [CMAKE_ARGUMENT...]" >&2; exit 2; }
folder=$1
shift
mapfile -t pinned < <(defaults)
# A folder configured with another compiler makes CMake throw its cache away
# and configure again without the arguments; such a folder starts afresh.
for argument in "$@"; do
    if [[ $argument == -DCMAKE_CXX_COMPILER=* && -f $folder/CMakeCache.txt ]]; then
        cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$folder/CMakeCache.txt")
        if [[ $cached != "${argument#*=}" ]]; then
            rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
        fi
    fi
done
cmake -S . -B "$folder" "${pinned[@]}" -DCMAKE_BUILD_TYPE=Release "$@"
