#!/usr/bin/env bash
# The interactive converter of a Windows build, end to end: the program runs
# under wine inside a detached tmux pane, where wine gives it a real console
# drawn on the terminal. Names are typed with tmux send-keys, the screen is
# read back with tmux capture-pane, and Ctrl+C ends each run.
#
#   interactive_wine.sh LAUNCHER ARCH PREFIX PROGRAM FIXTURES WORK_FOLDER
#
# LAUNCHER ARCH PREFIX is the build's wine launcher (scripts/wine-run.sh with
# its architecture and wine prefix), PROGRAM the converter, FIXTURES the
# test fixture folder, WORK_FOLDER a scratch folder. Exits 77 (skipped)
# when tmux or wine is missing.
#
# Every wait polls until the expected state is there, with a generous limit
# so that a missing answer ends the test instead of hanging it.
set -uo pipefail

if [ $# -ne 6 ]; then
    echo "usage: $0 LAUNCHER ARCH PREFIX PROGRAM FIXTURES WORK_FOLDER" >&2
    exit 2
fi
launcher=$1
arch=$2
prefix=$3
program=$4
fixtures=$5
work=$6

# shellcheck source-path=SCRIPTDIR source=wine_console.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_console.sh"
require_tmux_and_wine

open_work "$work"

# The rows without their trailing blanks.
row() { screen | sed -n "$1p" | sed 's/ *$//'; }
cursor_is() { [ "$(tm display-message -p -t "$session" '#{cursor_x} #{cursor_y}')" = "$1" ]; }
hex_of() { od -An -tx1 "$1" | tr -d ' \n'; }

# wait_for_rows NUMBER TEXT [NUMBER TEXT]...: all these rows show these texts.
rows_are() {
    while [ $# -gt 0 ]; do
        row_is "$1" "$2" || return 1
        shift 2
    done
}
wait_for_rows() { wait_until $patience "rows $*" rows_are "$@"; }

# start NAME FOLDER: the converter, copied into FOLDER, runs there in a new
# session, so that its settings file lies in FOLDER too.
start() {
    local name=$1 folder=$2 command
    cp "$program" "$folder/s2p2s1p.exe"
    printf -v command 'cd %q && exec %q %q %q %q' "$folder" "$launcher" "$arch" "$prefix" "$folder/s2p2s1p.exe"
    new_session "$name" 40 24 "$command"
    wait_until $start_patience "greeting" rows_are 1 "Enter filename without .s2p" 3 "File:"
}

enter() {
    tm send-keys -t "$session" -l "$1"
    tm send-keys -t "$session" Enter
}

# --- A session: a good file, a name that does not open, an Invalid file -------

dialogue=$work/dialogue
mkdir -p "$dialogue"
cp "$fixtures/ri_pi.s2p" "$dialogue/good.s2p"
printf '! no option line\r\n1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8\r\n' >"$dialogue/bad.s2p"

start dialogue "$dialogue"
[ -f "$dialogue/qyp.ini" ] && [ ! -s "$dialogue/qyp.ini" ] ||
    fail "the settings file is not there, empty, during the run"

enter good
wait_for_rows 3 "File: good" 4 "good.s1p created" 5 "" 6 "File:"
cmp -s "$dialogue/good.s1p" "$fixtures/ri_pi.expected.s1p" || fail "good.s1p differs from the expected file"

enter nosuch
# After Enter the row is blanked and the prompt is written there again.
wait_for_rows 6 "File:" 7 ""
wait_until $patience "cursor after the prompt on row 6" cursor_is "6 5"

enter bad
wait_for_rows 6 "File: bad" 7 "Invalid" 8 "" 9 "File:"
[ ! -e "$dialogue/bad.s1p" ] || fail "an Invalid conversion left bad.s1p"
wait_for_rows 4 "good.s1p created"

tm send-keys -t "$session" C-c
wait_until $patience "end of the converter after Ctrl+C" pane_dead
# The first start placed the window at x 768, y 384; Ctrl+C saved where it is.
[ "$(hex_of "$dialogue/qyp.ini")" = "00038001" ] ||
    fail "the settings file holds '$(hex_of "$dialogue/qyp.ini")' after Ctrl+C, expected 00038001"
cmp -s "$dialogue/good.s1p" "$fixtures/ri_pi.expected.s1p" || fail "good.s1p changed at the end"

# --- A remembered position, and bytes after it that are kept -------------------

remembered=$work/remembered
mkdir -p "$remembered"
# x = -8, y = 10, then bytes that are never read or written.
printf '\370\377\012\000kept' >"$remembered/qyp.ini"
start remembered "$remembered"
tm send-keys -t "$session" C-c
wait_until $patience "end of the converter after Ctrl+C" pane_dead
[ "$(hex_of "$remembered/qyp.ini")" = "f8ff0a006b657074" ] ||
    fail "the settings file holds '$(hex_of "$remembered/qyp.ini")', expected f8ff0a00 and 'kept'"

# --- Ctrl+C during a long conversion -------------------------------------------

long=$work/long
mkdir -p "$long"
# Long enough that converting it on every core under wine outlasts the
# keys below by far; a run that is over before Ctrl+C counts as skipped.
points=4000000
{
    echo "# MHz S MA R 50"
    seq 1 $points | sed 's/$/ 0.5 10 0.5 20 0.5 30 0.5 40/'
} >"$long/big.s2p"
start long "$long"
tm send-keys -t "$session" -l big
tm send-keys -t "$session" Enter
# The new output grows under a hidden name of its own until it is complete.
others_in_long() { ls -A "$long" | grep -v -x -e big.s2p -e qyp.ini -e s2p2s1p.exe; }
output_started() { [ -e "$long/big.s1p" ] || [ -n "$(others_in_long)" ]; }
# Polled more often than the other waits: the conversion is short.
deadline=$((SECONDS + patience))
until output_started; do
    [ $SECONDS -lt $deadline ] || fail "no output of the conversion after $patience s"
    sleep 0.02
done
if row_is 4 "big.s1p created"; then
    echo "SKIPPED: the conversion was over before Ctrl+C could be sent"
    exit 77
fi
tm send-keys -t "$session" C-c
wait_until $patience "end of the converter after Ctrl+C" pane_dead
# The switch may come just before Ctrl+C and the message not at all: the
# new file is then complete, every line of it with its CR LF.
complete_output() {
    [ "$(wc -l <"$long/big.s1p")" -eq $((points + 1)) ] && [ "$(tail -c 2 "$long/big.s1p" | od -An -tx1 | tr -d ' ')" = 0d0a ]
}
if row_is 4 "big.s1p created" || { [ -e "$long/big.s1p" ] && complete_output; }; then
    echo "SKIPPED: the conversion ended before Ctrl+C arrived"
    exit 77
fi
[ ! -e "$long/big.s1p" ] || fail "Ctrl+C during the conversion left a partial big.s1p"
[ -z "$(others_in_long)" ] || fail "Ctrl+C during the conversion left $(others_in_long)"
[ "$(hex_of "$long/qyp.ini")" = "00038001" ] ||
    fail "the settings file holds '$(hex_of "$long/qyp.ini")' after Ctrl+C during a conversion"

echo "interactive converter under wine ($arch): all checks passed"
