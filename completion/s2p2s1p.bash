# bash completion for s2p2s1p and s2pz: two-port files (.s2p in any letter
# case) and folders to reach them; each program's options after a dash, and
# for s2pz only folders after -o and --output-dir, two-ports after --open
# and --short, any file after --limits, --summary-csv and --compare (the
# picture's name), and nothing after
# --at and --limit (frequencies and limits are typed).

_s2p2s1p_complete() {
    local program=$1 current=${COMP_WORDS[COMP_CWORD]}
    local previous=${COMP_WORDS[COMP_CWORD - 1]:-}
    local options='--help -h --version'
    COMPREPLY=()
    if [[ $program == s2pz ]]; then
        options='-c --csv -s --svg --compare= --spice --shunt --series --open= --short= -o --output-dir= --at= --limit= --limits= --summary-csv= -h --help --version --'
        # "--output-dir=DIR" arrives as three words when "=" breaks words.
        if [[ $previous == -o || $previous == --output-dir ||
            ($previous == = && ${COMP_WORDS[COMP_CWORD - 2]:-} == --output-dir) ]]; then
            [[ $current == = ]] && current=
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            return 0
        fi
        local before=${COMP_WORDS[COMP_CWORD - 2]:-}
        [[ $previous == = ]] || before=$previous
        [[ $previous == --at || $previous == --limit || ($previous == = && ($before == --at || $before == --limit)) ]] &&
            return 0
        if [[ $before == --limits || $before == --summary-csv || $before == --compare ]]; then
            [[ $current == = ]] && current=
            mapfile -t COMPREPLY < <(compgen -f -- "$current")
            return 0
        fi
        # "--open=FILE" arrives as "--open", "=" and FILE when "=" breaks
        # words: right after the "=", a two-port from nothing typed yet.
        [[ $current == = && ($previous == --open || $previous == --short) ]] && current=
    fi
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -- && $program == s2pz ]] && options=
    done
    if [[ $current == -* && -n $options ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return 0
    fi
    # Names may hold spaces: one candidate per line, quoted by -o filenames.
    mapfile -t COMPREPLY < <(compgen -d -- "$current"; compgen -f -X '!*.[sS]2[pP]' -- "$current")
}

complete -o filenames -F _s2p2s1p_complete s2p2s1p s2pz
