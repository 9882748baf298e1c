#!/usr/bin/env bash
# Shell completion of s2p2s1p and s2pz as installed into ROOT (DESTDIR) for
# the prefix PREFIX: each shell is started as it would be on this machine,
# with its own default search folders (bash-completion's XDG_DATA_DIRS
# default, zsh's fpath, fish's $fish_complete_path) taken inside ROOT, so
# the files must lie where that shell looks for that prefix. In a folder
# with decoys each shell must offer the .s2p files in any letter case and
# the folders, nothing else, each program's options after a dash, and for
# s2pz only folders after -o and --output-dir= (whole and begun). zsh is
# driven through tmux, since it completes only in its line editor.
#
#   tests/completion_test.sh ROOT PREFIX [bash|zsh|fish]...
set -euo pipefail

root=$(cd "$1" && pwd)
prefix=$2
shift 2
shells=("$@")
[ ${#shells[@]} -gt 0 ] || shells=(bash zsh fish)
# The programs themselves, as the shells find them on the PATH.
PATH=$root$prefix/bin:$PATH

failures=0
fail() {
    echo "completion: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
cleanup() {
    [ -n "${tmux_socket:-}" ] && tmux -S "$tmux_socket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

decoys=$work/decoys
mkdir -p "$decoys/dir one" "$decoys/sub"
touch "$decoys"/{a.s2p,B.S2P,c.S2p,'sp ace.s2p',sub/x.s2p} \
    "$decoys"/{d.s1p,e.txt,f.s2px,g.s2,h.s2p.bak,s2p}

# expect LABEL EXPECTED ACTUAL: both are lists of lines, compared sorted.
expect() {
    local label=$1 expected actual
    expected=$(printf '%s\n' "$2" | sed '/^$/d' | LC_ALL=C sort)
    actual=$(printf '%s\n' "$3" | sed '/^$/d' | LC_ALL=C sort)
    [ "$expected" = "$actual" ] ||
        fail "$label: offered"$'\n'"$actual"$'\n'"expected"$'\n'"$expected"
}

all_here='a.s2p
B.S2P
c.S2p
sp ace.s2p
dir one/
sub/'

check_bash() {
    local program replies
    for program in s2p2s1p s2pz; do
        # bash-completion loads a command's completion from XDG_DATA_DIRS
        # on first use; before that, complete -p knows nothing of it.
        # Unset, XDG_DATA_DIRS is /usr/local/share:/usr/share to bash-completion.
        replies=$(cd "$decoys" && XDG_DATA_DIRS=$root/usr/local/share:$root/usr/share bash --norc --noprofile -c '
            source /usr/share/bash-completion/bash_completion
            complete -p "$1" >/dev/null 2>&1 && echo "known before loading"
            __load_completion "$1" || echo "not loaded"
            complete -p "$1"
            spec=$(complete -p "$1")
            function=${spec#*-F }
            function=${function%% *}
            ask() {
                local label=$1
                shift
                COMP_WORDS=("$@") COMP_CWORD=$(($# - 1)) COMP_LINE="$*" COMP_POINT=${#COMP_LINE}
                COMPREPLY=()
                "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
                printf "%s\n" "== $label" "${COMPREPLY[@]}"
            }
            for typed in "" s sub/ - --v; do ask "$typed" "$1" "$typed"; done
            ask "-o " "$1" -o ""
            ask "--output-dir=" "$1" --output-dir = ""
            ask "--open=" "$1" --open =
            ask "--short " "$1" --short ""
            ask "--output-dir=s" "$1" --output-dir = s
            ask "-- -" "$1" -- -
            ask "--at " "$1" --at ""
            ask "--at=" "$1" --at = ""
            ask "--limit " "$1" --limit ""
            ask "--limit=" "$1" --limit = ""
            ask "--limits=" "$1" --limits = ""
            ask "--summary-csv e" "$1" --summary-csv e
            ask "--compare e" "$1" --compare e
            ask "--compare=" "$1" --compare = ""' bash "$program")
        grep -q '^known before loading$\|^not loaded$' <<<"$replies" &&
            fail "bash, $program: $(grep -m1 'known\|loaded' <<<"$replies")"
        grep -q "^complete .*-o filenames .* $program\$" <<<"$replies" ||
            fail "bash, $program: complete -p says: $(head -n 1 <<<"$replies")"
        offered() { awk -v head="== $1" '$0 == head { on = 1; next } /^== / { on = 0 } on' <<<"$replies"; }
        # Folders come without their slash here; bash adds it on the screen.
        expect "bash, $program" "$(sed 's|/$||' <<<"$all_here")" "$(offered '')"
        expect "bash, $program s" $'sp ace.s2p\nsub' "$(offered s)"
        expect "bash, $program sub/" 'sub/x.s2p' "$(offered sub/)"
        expect "bash, $program --v" '--version' "$(offered --v)"
        if [ "$program" = s2pz ]; then
            expect "bash, s2pz -" $'-c\n--csv\n-s\n--svg\n--compare=\n--spice\n--shunt\n--series\n--open=\n--short=\n-o\n--output-dir=\n--at=\n--limit=\n--limits=\n--summary-csv=\n-h\n--help\n--version\n--' \
                "$(offered -)"
            expect "bash, s2pz -o" $'dir one\nsub' "$(offered '-o ')"
            expect "bash, s2pz --output-dir=" $'dir one\nsub' "$(offered --output-dir=)"
            expect "bash, s2pz --open=" "$(sed 's|/$||' <<<"$all_here")" "$(offered --open=)"
            expect "bash, s2pz --short" "$(sed 's|/$||' <<<"$all_here")" "$(offered '--short ')"
            expect "bash, s2pz --output-dir=s" 'sub' "$(offered --output-dir=s)"
            expect "bash, s2pz -- -" '' "$(offered '-- -')"
            expect "bash, s2pz --at" '' "$(offered '--at ')"
            expect "bash, s2pz --at=" '' "$(offered '--at=')"
            expect "bash, s2pz --limit" '' "$(offered '--limit ')"
            expect "bash, s2pz --limit=" '' "$(offered '--limit=')"
            # Limits and the table across files are files of any name.
            expect "bash, s2pz --limits=" $'a.s2p\nB.S2P\nc.S2p\nsp ace.s2p\ndir one\nsub\nd.s1p\ne.txt\nf.s2px\ng.s2\nh.s2p.bak\ns2p' \
                "$(offered '--limits=')"
            expect "bash, s2pz --summary-csv e" 'e.txt' "$(offered '--summary-csv e')"
            # The comparison's picture is a file of any name.
            expect "bash, s2pz --compare e" 'e.txt' "$(offered '--compare e')"
            expect "bash, s2pz --compare=" $'a.s2p\nB.S2P\nc.S2p\nsp ace.s2p\ndir one\nsub\nd.s1p\ne.txt\nf.s2px\ng.s2\nh.s2p.bak\ns2p' \
                "$(offered '--compare=')"
        else
            expect "bash, $program -" $'--help\n-h\n--version' "$(offered -)"
        fi
    done
}

check_fish() {
    local program typed offered fish_path
    # The completion path of a fish started with no user files (HOME) and
    # no XDG_DATA_DIRS, each folder taken inside the root.
    fish_path=$(env -u XDG_DATA_DIRS -u XDG_DATA_HOME HOME="$work" XDG_CONFIG_HOME="$work/config" fish -c \
        'printf "%s\n" $fish_complete_path' | sed "s|^|$root|" | paste -sd:)
    for program in s2p2s1p s2pz; do
        local asked=("" s sub/ --)
        [ "$program" = s2pz ] && asked+=("-o " "--output-dir=" "--output-dir=s" "-osu" "--open " "--open=")
        for typed in "${asked[@]}"; do
            offered=$(cd "$decoys" && env -u XDG_DATA_DIRS -u XDG_DATA_HOME S2P_FISH_PATH="$fish_path" HOME="$work" \
                XDG_CONFIG_HOME="$work/config" fish -c \
                'set fish_complete_path (string split : -- $S2P_FISH_PATH); complete -C "$argv[1] $argv[2]"' \
                "$program" "$typed" | cut -f1)
            case $typed in
                "") expect "fish, $program" "$all_here" "$offered" ;;
                s) expect "fish, $program s" $'sp ace.s2p\nsub/' "$offered" ;;
                sub/) expect "fish, $program sub/" 'sub/x.s2p' "$offered" ;;
                "-o ") expect "fish, s2pz -o" $'dir one/\nsub/' "$offered" ;;
                "--open ") expect "fish, s2pz --open" "$all_here" "$offered" ;;
                # fish puts the option back in front of each folder.
                --output-dir=) expect "fish, s2pz --output-dir=" $'--output-dir=dir one/\n--output-dir=sub/' "$offered" ;;
                --output-dir=s) expect "fish, s2pz --output-dir=s" '--output-dir=sub/' "$offered" ;;
                -osu) expect "fish, s2pz -osu" '-osub/' "$offered" ;;
                --open=) expect "fish, s2pz --open=" "$(sed 's|^|--open=|' <<<"$all_here")" "$offered" ;;
                --)
                    if [ "$program" = s2pz ]; then
                        expect "fish, s2pz --" $'--csv\n--svg\n--compare\n--spice\n--shunt\n--series\n--open\n--short\n--output-dir\n--at\n--limit\n--limits\n--summary-csv\n--help\n--version' "$offered"
                    else
                        expect "fish, $program --" $'--help\n--version' "$offered"
                    fi
                    ;;
            esac
        done
    done
}

zsh_pane() { tmux -S "$tmux_socket" capture-pane -p -t zsh; }

# zsh_wait WHAT TEST...: polls the pane until TEST (a command given the
# pane's text on standard input) holds, for at most 60 s: a loaded machine
# (the sanitizer suite beside it) can take far longer than a fixed pause,
# and a bound that is only reached on failure costs nothing otherwise.
zsh_wait() {
    local what=$1 tries=0
    shift
    until zsh_pane | "$@"; do
        tries=$((tries + 1))
        [ $tries -lt 1200 ] || { fail "zsh: no $what after 60 s"; return 1; }
        sleep 0.05
    done
}
only_prompt() { [ "$(sed 's/ *$//; /^$/d')" = ">" ]; }
shows_sub() { grep -q 'sub/'; }

# The listing zsh shows for the typed LINE and Ctrl+D, one name a line.
# Every listing asked for holds the folder sub/, which tells it is there;
# it is read once two looks 0.2 s apart agree.
zsh_listing() {
    local line=$1 before after
    tmux -S "$tmux_socket" send-keys -t zsh "clear" Enter
    zsh_wait "empty screen with the prompt" only_prompt || return
    tmux -S "$tmux_socket" send-keys -t zsh "$line" C-d
    zsh_wait "listing for '$line'" shows_sub || return
    after=$(zsh_pane)
    until [ "${before-}" = "$after" ]; do
        before=$after
        sleep 0.2
        after=$(zsh_pane)
    done
    sed '1d' <<<"$after" | sed 's/  \+/\n/g' | sed 's/^ *//; s/ *$//; s/\\ / /g' | sed '/^$/d'
    tmux -S "$tmux_socket" send-keys -t zsh C-u
}

check_zsh() {
    tmux_socket=$work/tmux
    # zsh's own fpath, each folder taken inside the root, then the folders
    # themselves for the completion system (those holding no _s2p2s1p, so
    # that one installed on this machine cannot stand in).
    local zsh_path="" folder
    while IFS= read -r folder; do
        zsh_path+=" '$root$folder'"
        [ -e "$folder/_s2p2s1p" ] || zsh_path+=" '$folder'"
    done < <(env -i PATH=/usr/bin:/bin zsh -fc 'print -l $fpath')
    # zsh -f: no user files; compinit finds the completion in fpath by the
    # programs its #compdef line names.
    tmux -S "$tmux_socket" new-session -d -s zsh -x 120 -y 30 -c "$decoys" \
        env -i TERM=xterm HOME="$work" PATH=/usr/bin:/bin zsh -f
    tmux -S "$tmux_socket" send-keys -t zsh \
        "PS1='> '; fpath=($zsh_path); autoload -U compinit; compinit -u -D; clear" Enter
    zsh_wait "prompt after compinit" only_prompt || return
    local program
    for program in s2p2s1p s2pz; do
        expect "zsh, $program" "$all_here" "$(zsh_listing "$program ")"
    done
    expect "zsh, s2pz -o" $'dir one/\nsub/' "$(zsh_listing "s2pz -o ")"
    expect "zsh, s2pz --output-dir=" $'dir one/\nsub/' "$(zsh_listing "s2pz --output-dir=")"
    expect "zsh, s2pz --open=" "$all_here" "$(zsh_listing "s2pz --open=")"
    expect "zsh, s2pz --output-dir=s" 'sub/' "$(zsh_listing "s2pz --output-dir=s")"
}

for shell in "${shells[@]}"; do
    case $shell in
        bash | zsh | fish)
            command -v "$shell" >/dev/null || { fail "$shell is not installed"; continue; }
            "check_$shell"
            ;;
        *) fail "unknown shell $shell" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "completion: $failures check(s) failed" >&2
    exit 1
fi
echo "completion: ${shells[*]} offer the .s2p files and folders of both programs"
