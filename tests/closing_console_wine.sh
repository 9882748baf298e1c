#!/usr/bin/env bash
# The console of a Windows program started outside one, under wine in a
# detached tmux pane. Wine lists a program started in a terminal alone in
# its console, as Windows does for files dropped on the program or a double
# click; started through cmd /c, the console lists cmd as well, as one the
# user typed the command in. So:
#   - s2p2s1p with a name that fails ends with "Press any key to close" and
#     waits for a key; with every name converted it ends at once;
#   - s2pz with no file shows its usage and waits, with a file its summary;
#   - under cmd, or with the output redirected, nothing waits.
#
#   closing_console_wine.sh LAUNCHER ARCH PREFIX S2P2S1P S2PZ FIXTURES WORK_FOLDER
#
# LAUNCHER ARCH PREFIX is the build's wine launcher (scripts/wine-run.sh with
# its architecture and wine prefix). Exits 77 (skipped) when tmux or wine is
# missing.
set -uo pipefail

if [ $# -ne 7 ]; then
    echo "usage: $0 LAUNCHER ARCH PREFIX S2P2S1P S2PZ FIXTURES WORK_FOLDER" >&2
    exit 2
fi
launcher=$1
arch=$2
prefix=$3
converter=$4
impedance=$5
fixtures=$6
work=$7

# shellcheck source-path=SCRIPTDIR source=wine_console.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_console.sh"
require_tmux_and_wine

open_work "$work"
cp "$converter" "$work/s2p2s1p.exe"
cp "$impedance" "$work/s2pz.exe"
cp "$fixtures/ri_pi.s2p" "$work/good.s2p"
cp "$fixtures/ri_pi.s2p" "$work/other.s2p"

notice="Press any key to close"
shows() { screen | grep -q -F -- "$1"; }

# start NAME SHELL_COMMAND: SHELL_COMMAND in a pane of its own, from the
# work folder; after it the shell writes "ENDED STATUS" and stays, so that
# the screen keeps what the program left on it. The pane is wider than
# the usage's lines, as a console is, so that none of them wraps.
start() {
    new_session "$1" 100 30 "cd $(printf %q "$work") && $2; echo \"ENDED \$?\"; exec sleep 600"
}

# run NAME PROGRAM [ARGUMENT...]: the program under the launcher.
run() {
    local name=$1 command
    shift
    printf -v command '%q %q %q' "$launcher" "$arch" "$prefix"
    for word in "$@"; do printf -v command '%s %q' "$command" "$word"; done
    start "$name" "$command"
}

# waits_for_a_key WHAT STATUS TEXT: the notice is shown below TEXT and the
# program waits; a key then ends it with STATUS.
waits_for_a_key() {
    wait_until $start_patience "'$notice' ($1)" shows "$notice"
    wait_until $patience "'$3' above the notice ($1)" shows "$3"
    sleep 1
    ! shows "ENDED" || fail "$1: the program ended without waiting for a key"
    tm send-keys -t "$session" x
    wait_until $patience "end after a key ($1)" shows "ENDED"
    shows "ENDED $2" || fail "$1: not ended with status $2"
}

# ends_without_waiting WHAT STATUS: the program ends by itself with STATUS,
# never showing the notice.
ends_without_waiting() {
    wait_until $start_patience "end ($1)" shows "ENDED"
    shows "ENDED $2" || fail "$1: not ended with status $2"
    ! shows "$notice" || fail "$1: the notice was shown"
}

run failed s2p2s1p.exe good missing
waits_for_a_key "a dropped name that fails" 1 "s2p2s1p: missing: input missing or unreadable"

run converted s2p2s1p.exe good other
ends_without_waiting "dropped names that all convert" 0
cmp -s "$work/good.s1p" "$fixtures/ri_pi.expected.s1p" || fail "good.s1p differs from the expected file"

run started_from_a_console cmd /c s2p2s1p.exe good missing
ends_without_waiting "started from a console" 1
shows "s2p2s1p: missing: input missing or unreadable" || fail "the failed name's line is not shown under cmd"

# The output to a file: a program whose output is read by another never waits.
printf -v redirected '%q %q %q s2p2s1p.exe good missing >out.txt 2>&1' "$launcher" "$arch" "$prefix"
start redirected "$redirected"
ends_without_waiting "output redirected" 1
grep -q -F "s2p2s1p: missing: input missing or unreadable" "$work/out.txt" || fail "out.txt lacks the failed name's line"
! grep -q -F "$notice" "$work/out.txt" || fail "the notice went into the redirected output"

run usage s2pz.exe
# The usage ends with where to read more.
waits_for_a_key "s2pz opened with no file" 0 "More: README.txt."

run summary s2pz.exe good.s2p
waits_for_a_key "a file dropped on s2pz" 0 "good.s2p"

run summary_from_a_console cmd /c s2pz.exe good.s2p
ends_without_waiting "s2pz started from a console" 0

echo "PASSED"
