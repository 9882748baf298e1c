#!/usr/bin/env bash
# The Windows console host end to end, on the Linux side of a Windows cross
# build. The console probe (tests/console_probe.cpp) runs under wine inside a
# detached tmux pane: wine gives a program started in a terminal a real
# console, drawn on that terminal. Keys are typed with tmux send-keys and the
# screen is read back with tmux capture-pane.
#
#   console_probe_wine.sh LAUNCHER ARCH PREFIX PROBE WORK_FOLDER
#
# LAUNCHER ARCH PREFIX is the build's wine launcher (scripts/wine-run.sh with
# its architecture and wine prefix), PROBE the probe program, WORK_FOLDER a
# scratch folder. Exits 77 (skipped) when tmux or wine is missing.
#
# Every wait polls the screen until the expected text is there, with a
# generous limit so that a missing answer ends the test instead of hanging
# it; how fast the machine is does not matter.
#
# Where wine's console in a terminal differs from a console on Windows:
# - A lone Escape byte is held as the start of an Alt combination and never
#   arrives as the Escape key (Windows: 1B); Escape twice gives Alt+Escape.
# - Arrows and the editing keys come without the enhanced-key flag (Windows
#   sets 0100). Plain and Ctrl combinations still give the right key codes;
#   Shift and Alt with an arrow give no key under wine (Windows: 4BFF and
#   9BFF for Left), so they are not typed here.
# - tmux sends Home and End as ESC [1~ and ESC [4~, which wine does not
#   take; the test types the ESC [H and ESC [F that wine understands.
# - When no handler takes Ctrl+C, wine ends the process with exit code 0;
#   Windows ends it with STATUS_CONTROL_C_EXIT. Only the end is checked.
set -uo pipefail

if [ $# -ne 5 ]; then
    echo "usage: $0 LAUNCHER ARCH PREFIX PROBE WORK_FOLDER" >&2
    exit 2
fi
launcher=$1
arch=$2
prefix=$3
probe=$4
work=$5

# shellcheck source-path=SCRIPTDIR source=wine_console.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_console.sh"
require_tmux_and_wine

columns=80
rows=30

open_work "$work"

row_starts() { [[ $(row "$1") == "$2"* ]]; }
dead_status() { tm display-message -p -t "$session" '#{pane_dead_status}'; }

expect_row() {
    local actual
    actual=$(row "$1")
    [ "$actual" = "$2" ] || fail "row $1 is '$actual', expected '$2'"
}

# start NAME ARGUMENT...: the probe with these arguments in a new session.
start() {
    local name=$1 command
    shift
    printf -v command '%q ' "$launcher" "$arch" "$prefix" "$probe" "$@"
    new_session "$name" "$columns" "$rows" "exec $command"
}

# type_key KEY: a tmux key name, or raw:BYTES with printf escapes.
type_key() {
    case "$1" in
        raw:*) tm send-keys -t "$session" -l "$(printf '%b' "${1#raw:}")" ;;
        *) tm send-keys -t "$session" "$1" ;;
    esac
}

# Wine's name of the probe: the root of the file system is drive Z:.
windows_path="Z:${probe//\//\\}"

# --- Redirected handles: no console, plain bytes --------------------------------

input=$'hello world\nsecond line, longer than one read'
printf '%s' "$input" | "$launcher" "$arch" "$prefix" "$probe" --bytes >"$work/bytes.out" 2>"$work/bytes.err" ||
    fail "the byte probe failed: $(cat "$work/bytes.err")"
printf '%s\r\n' "INPUT file" "OUTPUT file" "WINDOW no" "KEYS none" "EXE $windows_path" \
    "READ ${#input} [$input]" >"$work/bytes.expected"
cmp -s "$work/bytes.out" "$work/bytes.expected" ||
    fail "byte probe wrote:
$(cat -A "$work/bytes.out")
expected:
$(cat -A "$work/bytes.expected")"

# --- The screen probe: text, modes, control handlers, key codes -------------------

start screen
wait_until $start_patience "probe screen" row_is 13 "KEYS"

expect_row 1 "PROBE READY"
expect_row 2 "SCREEN ${columns}x${rows} WINDOW 0 0 $((columns - 1)) $((rows - 1))"
mode_row=$(row 3)
[[ $mode_row =~ ^"INPUT MODE "([0-9A-F]{4})" CLEARED "([0-9A-F]{4})" SET "([0-9A-F]{4})$ ]] ||
    fail "row 3 is '$mode_row'"
mode=$((16#${BASH_REMATCH[1]}))
cleared=$((16#${BASH_REMATCH[2]}))
set_again=$((16#${BASH_REMATCH[3]}))
((mode & 1)) || fail "processed input is off after the console layer took the handles: $mode_row"
((cleared == (mode & ~1))) || fail "clearing processed input did not stick: $mode_row"
((set_again == mode)) || fail "setting processed input again did not stick: $mode_row"
expect_row 4 "$(printf '%29s' '')COLUMN 30"
# Virtual keys A, 1 and F1 as characters: A, 1 and none.
expect_row 5 "TITLE 1 VK 41 31 00"
title=$(tm display-message -p -t "$session" '#{pane_title}')
[ "$title" = "console probe title" ] || fail "the terminal's title is '$title'"
# Four lines through a text area of three rows: the first scrolled away.
expect_row 6 "S2"
expect_row 7 "S3"
expect_row 8 "S4"
expect_row 9 "#####..............."
expect_row 10 "CTRL 0"
expect_row 11 "EXE $windows_path"
[[ $(row 12) == "WINDOW "* ]] || fail "no window row"
cursor=$(tm display-message -p -t "$session" '#{cursor_flag}')
[ "$cursor" = 0 ] || fail "the cursor is visible, the probe hid it"

# The tmux key, then the key code the probe reads. Keys come in order, each
# numbered by the probe, so every key must give exactly one code.
key_table=(
    "a 61"
    "Z 5A"
    "1 31"
    "~ 7E"
    "Space 20"
    "Enter 0D"
    "Tab 09"
    "BSpace 08"
    "C-a 01"
    "Left 4BFF"
    "Right 4DFF"
    "Up 48FF"
    "Down 50FF"
    "C-Left 73FF"
    "C-Right 74FF"
    "C-Up 8DFF"
    "raw:\\e[H 47FF"
    "raw:\\e[F 4FFF"
    "raw:\\e[1;5H 77FF"
    "PPage 49FF"
    "NPage 51FF"
    "IC 52FF"
    "DC 53FF"
    "BTab 0FFF"
    "F1 3BFF"
    "F10 44FF"
    "F12 86FF"
    "S-F1 54FF"
    "C-F1 5EFF"
    "M-x 2DFF"
)

typed=0
key_line() { screen | grep -E "^K$(printf '%02d' "$1") "; }
has_key_line() { key_line "$1" >/dev/null; }
# type_and_expect KEY LINE_TEXT: types the key, waits for its numbered line.
type_and_expect() {
    typed=$((typed + 1))
    type_key "$1"
    wait_until $patience "key line $typed for '$1'" has_key_line $typed
    local line
    line=$(key_line $typed)
    [ "$line" = "$(printf 'K%02d %s' $typed "$2")" ] || fail "key '$1' gave '$line', expected code $2"
}

for entry in "${key_table[@]}"; do
    type_and_expect "${entry% *}" "${entry##* }"
done

# Ctrl+C is a control event, no key. The probe registered H P Q P R and
# removed R and the later P: the handlers run last registered first, Q and
# P pass the event on, H takes it, R never runs.
type_key C-c
wait_until $patience "control event" row_starts 10 "CTRL 1 "
expect_row 10 "CTRL 1 EVENT 0 QPH"
type_and_expect b 62

# Without a handler that takes it, Ctrl+C goes on to the console's default
# handling, which ends the process.
type_and_expect r "72 REMOVED"
type_key C-c
wait_until $patience "end of the probe after Ctrl+C" pane_dead
echo "the probe ended on Ctrl+C with exit code $(dead_status)"

# --- The raw input events of a few keys ---------------------------------------------

start events --events
wait_until $start_patience "event probe" row_is 1 "EVENTS READY"
for key in a Left C-Left F1 Enter; do type_key "$key"; done

# Every key comes down and up again; Ctrl as a key of its own around Left.
event_table=(
    "KEY DOWN R1 VK41 SC1E CH61 ST0000"
    "KEY UP R1 VK41 SC1E CH61 ST0000"
    "KEY DOWN R1 VK25 SC4B CH00 ST0000"
    "KEY UP R1 VK25 SC4B CH00 ST0000"
    "KEY DOWN R1 VK11 SC1D CH00 ST0008"
    "KEY DOWN R1 VK25 SC4B CH00 ST0008"
    "KEY UP R1 VK25 SC4B CH00 ST0008"
    "KEY UP R1 VK11 SC1D CH00 ST0000"
    "KEY DOWN R1 VK70 SC3B CH00 ST0000"
    "KEY UP R1 VK70 SC3B CH00 ST0000"
    "KEY DOWN R1 VK0D SC1C CH0D ST0000"
    "KEY UP R1 VK0D SC1C CH0D ST0000"
)
last_event=$(printf 'E%02d ' ${#event_table[@]})
wait_until $patience "event line $last_event" row_starts $((${#event_table[@]} + 1)) "$last_event"
for i in "${!event_table[@]}"; do
    expect_row $((i + 2)) "$(printf 'E%02d %s' $((i + 1)) "${event_table[$i]}")"
done
expect_row $((${#event_table[@]} + 2)) ""
# The screen is checked while the probe runs: when a program ends, wine's
# console moves the terminal on by a line.
type_key q
wait_until $patience "end of the event probe after q" pane_dead
[ "$(dead_status)" = 0 ] || fail "the event probe ended with exit code $(dead_status)"

# --- The 28 by 20 window of the interactive mode ------------------------------------

start window --window
wait_until $start_patience "window probe" row_is 20 "LAST ROW"
expect_row 1 "WINDOW READY"
expect_row 2 "LARGEST ${columns}x${rows}"
expect_row 3 "CALLS 111"
expect_row 4 "SIZE 28x20"
expect_row 5 "WINDOW 0 0 27 19"
expect_row 6 "ABCDEFGHIJKLMNOPQRSTUVWXYZ01"
expect_row 7 "23"
type_key q
wait_until $patience "end of the window probe after q" pane_dead
[ "$(dead_status)" = 0 ] || fail "the window probe ended with exit code $(dead_status)"

echo "console host under wine ($arch): all checks passed"
