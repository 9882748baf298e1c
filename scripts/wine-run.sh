#!/usr/bin/env bash
# Runs a Windows program under wine and ends with the program's exit code.
# The cross builds use it as their test launcher:
#
#   wine-run.sh win64|win32 PREFIX PROGRAM [ARGUMENT...]
#
# PREFIX is a wine prefix of the build's own; it is created on first use.
# Wine shows no windows and prints no diagnostics of its own here.
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 win64|win32 PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
arch=$1
prefix=$2
shift 2
case "$prefix" in
    /*) ;;
    *) prefix=$PWD/$prefix ;;  # wine takes only an absolute prefix
esac

find_loader() {
    local name
    for name in "$@"; do
        if [ -x "/usr/lib/wine/$name" ]; then
            echo "/usr/lib/wine/$name"
            return 0
        fi
        if command -v "$name" >/dev/null; then
            command -v "$name"
            return 0
        fi
    done
    return 1
}

case "$arch" in
    win64) loader=$(find_loader wine64 wine) ;;
    win32) loader=$(find_loader wine) ;;
    *)
        echo "$0: unknown wine architecture '$arch'" >&2
        exit 2
        ;;
esac
if [ -z "${loader:-}" ]; then
    echo "$0: wine is not installed" >&2
    exit 2
fi

export WINEPREFIX=$prefix
export WINEARCH=$arch
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no windows.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# Tests run in parallel: one of them sets the prefix up, the others wait.
ready="$prefix/.ready"
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$ready" ]; then
        rm -rf "$prefix"
        if ! "$loader" wineboot --init >"$prefix.log" 2>&1; then
            echo "$0: wine could not set up $prefix:" >&2
            cat "$prefix.log" >&2
            exit 2
        fi
        # wineboot returns before the prefix is complete; its server ends
        # once the set-up is finished.
        server="$(dirname "$loader")/wineserver"
        [ -x "$server" ] || server=wineserver
        "$server" -w 2>/dev/null || true
        touch "$ready"
    fi
    flock -u 9
    exec 9>&-
fi

# Under load a wine start now and then fails at once, before the program
# runs, and says nothing. Such a start is tried once more; a program that
# ran and failed is never run twice, however fast it failed. A test
# program's run (--gtest_filter) always writes to standard output, so there
# a failure without any output tells it; for the other programs, a status
# none of them returns (they end with 0, 1 or 2) within 50 ms.
test_run=false
for argument in "$@"; do
    if [[ $argument == --gtest_filter=* ]]; then test_run=true; fi
done
if $test_run; then
    output=$(mktemp)
    status=0
    "$loader" "$@" >"$output" || status=$?
    if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
        rm -f "$output"
        echo "$0: wine ended with status $status and no output before the test program ran; starting it again" >&2
        exec "$loader" "$@"
    fi
    cat "$output"
    rm -f "$output"
    exit "$status"
fi

started=$(date +%s%N)
status=0
"$loader" "$@" || status=$?
if [ "$status" -gt 2 ] && [ $(( $(date +%s%N) - started )) -lt 50000000 ]; then
    echo "$0: wine ended at once with status $status before the program ran; starting it again" >&2
    exec "$loader" "$@"
fi
exit "$status"
