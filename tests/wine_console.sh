# shellcheck shell=bash
# Sourced by the tests that run a Windows build under wine inside a detached
# tmux pane (console_probe_wine.sh, interactive_wine.sh): wine gives a
# program started in a terminal a real console, drawn on that terminal. Keys
# go in with tmux send-keys, the screen comes back with tmux capture-pane.

# The limits of the waits, for the scripts that source this file.
# shellcheck disable=SC2034
start_patience=300  # seconds: the first start may also set up the prefix
# shellcheck disable=SC2034
patience=120

# Exits 77 (skipped) when tmux or wine is missing.
require_tmux_and_wine() {
    command -v tmux >/dev/null || { echo "SKIPPED: tmux is not installed"; exit 77; }
    if ! command -v wine >/dev/null && [ ! -x /usr/lib/wine/wine64 ] && [ ! -x /usr/lib/wine/wine ]; then
        echo "SKIPPED: wine is not installed"
        exit 77
    fi
}

# open_work FOLDER: FOLDER made afresh, with the socket of a tmux server of
# the script's own, which ends with the script. Without a configuration file
# and with TMUX unset, the user's tmux is never touched.
open_work() {
    rm -rf "$1"
    mkdir -p "$1"
    socket=$1/tmux.sock
    unset TMUX
    trap 'tm kill-server >/dev/null 2>&1' EXIT
}
tm() { command tmux -S "$socket" -f /dev/null "$@"; }

session=""
screen() { tm capture-pane -p -t "$session"; }
row() { screen | sed -n "$1p"; }

fail() {
    echo "FAILED: $*"
    if [ -n "$session" ]; then
        echo "--- screen of '$session' ---"
        screen
        echo "---"
    fi
    exit 1
}

# wait_until LIMIT WHAT COMMAND...: polls COMMAND until it succeeds.
wait_until() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "no $what after $limit s"
        sleep 0.2
    done
}

row_is() { [ "$(row "$1")" = "$2" ]; }
pane_dead() { [ "$(tm display-message -p -t "$session" '#{pane_dead}')" = 1 ]; }

# new_session NAME COLUMNS ROWS COMMAND: COMMAND in a new session, which
# takes the place of the one before. The pane stays after COMMAND ends, so
# that its last screen and exit status can still be read.
new_session() {
    [ -z "$session" ] || tm kill-session -t "$session"
    session=$1
    tm new-session -d -s "$session" -x "$2" -y "$3" "$4" \; set-option -g remain-on-exit on ||
        fail "tmux could not start a session"
}
