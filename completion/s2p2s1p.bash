# bash completion for s2p2s1p and s2pz: two-port files (.s2p in any letter
# case) and folders to reach them; the reserved options after a dash.

_s2p2s1p_complete() {
    local current=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if [[ $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--help -h --version' -- "$current")
        return 0
    fi
    # Names may hold spaces: one candidate per line, quoted by -o filenames.
    mapfile -t COMPREPLY < <(compgen -d -- "$current"; compgen -f -X '!*.[sS]2[pP]' -- "$current")
}

complete -o filenames -F _s2p2s1p_complete s2p2s1p s2pz
