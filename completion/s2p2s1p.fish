# fish completion for s2p2s1p: two-port files (.s2p in any letter case) and
# folders to reach them; the reserved options after a dash.

function __s2p2s1p_two_port_files
    set -l typed (commandline -ct)
    for name in $typed*
        if test -d $name
            echo $name/
        else if string match -qi -- '*.s2p' $name
            echo $name
        end
    end
end

complete -c s2p2s1p -f
complete -c s2p2s1p -s h -l help -d 'show the usage'
complete -c s2p2s1p -l version -d 'show the version'
complete -c s2p2s1p -a '(__s2p2s1p_two_port_files)'
