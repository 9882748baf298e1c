# fish completion for s2pz: two-port files (.s2p in any letter case) and
# folders to reach them; its options after a dash, folders after -o,
# two-ports after --open and --short.

# After "--open=" or "--short=" only what follows the "=" is a name, as
# with the folders below.
function __s2pz_two_port_files
    set -l typed (string replace -r -- '^--(open|short)=' '' (commandline -ct))
    for name in $typed*
        if test -d $name
            echo $name/
        else if string match -qi -- '*.s2p' $name
            echo $name
        end
    end
end

# The folders after -o or --output-dir: fish hands over the whole token
# ("--output-dir=su", "-osu") and puts the option back in front of each
# answer itself, so only what follows the option is completed.
function __s2pz_folders
    set -l typed (string replace -r -- '^(--output-dir=|-[cs]*o)' '' (commandline -ct))
    __fish_complete_directories "$typed"
end

complete -c s2pz -f
complete -c s2pz -s c -l csv -d 'write the impedance table as CSV'
complete -c s2pz -s s -l svg -d 'write BASE.svg, a picture of the impedance'
complete -c s2pz -l compare -r -F -d 'write FILE, one picture of every file given (at most 12)'
complete -c s2pz -l spice -d 'write BASE.cir, the chosen model as a SPICE subcircuit'
complete -c s2pz -l shunt -d 'the component is a shunt to ground'
complete -c s2pz -l series -d 'the component is in series (the default)'
complete -c s2pz -l open -x -a '(__s2pz_two_port_files)' -d 'compensate the fixture measured with the part removed'
complete -c s2pz -l short -x -a '(__s2pz_two_port_files)' -d 'compensate the fixture measured with a short for the part'
complete -c s2pz -s o -l output-dir -x -a '(__s2pz_folders)' -d 'write BASE.csv, BASE.svg and BASE.cir into DIR'
complete -c s2pz -l at -x -d 'add |Z|, R, X, L or C and Q at frequencies F[,F...] (100MHz, 2.4G)'
complete -c s2pz -l limit -x -d 'check a limit such as Z@100MHz=120ohm±25% or SRF>1GHz'
complete -c s2pz -l limits -r -F -d 'check the limits of FILE, one a line'
complete -c s2pz -l summary-csv -r -F -d 'write one CSV row per input to FILE'
complete -c s2pz -s h -l help -d 'show the usage'
complete -c s2pz -l version -d 'show the version'
complete -c s2pz -a '(__s2pz_two_port_files)'
