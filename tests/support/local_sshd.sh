# An sshd on 127.0.0.1 for the recipes that convert on other machines,
# sourced by tests/remote_recipes.sh and bench/remote.sh. The caller sets
# `work` (an empty folder, absolute) and `converter`, defines
# `skip MESSAGE` (called, never returning, when a tool is missing or sshd
# cannot start or refuses the login) and calls stop_sshd on every way out.
#
# Afterwards host1 and host2 are ssh names of this machine (the ssh first
# on PATH reads the test's own configuration); a login runs its command in
# $remote, with $remote/home as HOME, $remote/tmp as TMPDIR and the
# converter on PATH, behind a wrapper that adds a line to $work/remote-runs
# for every run. The sshd runs as the current user with its own host key,
# a key made for the test and a spare port.

sshd_pid=""
stop_sshd() {
    if [[ -n $sshd_pid ]]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
        sshd_pid=""
    fi
}

sshd=$(command -v sshd || echo /usr/sbin/sshd)
[[ -x $sshd ]] || skip "no sshd (Debian: openssh-server)"
for tool in ssh ssh-keygen parallel tar; do
    command -v "$tool" >/dev/null || skip "no $tool"
done

keys=$work/ssh
remote=$work/remote       # the remote machine's side: its home and temporary folder
local_bin=$work/local-bin # ssh with the test's configuration, first on the local PATH
mkdir -p "$keys" "$remote/home" "$remote/tmp" "$work/remote-bin" "$local_bin" "$work/local-home"

user=$(id -un)
ssh-keygen -q -t ed25519 -N '' -C 'remote recipe test host' -f "$keys/host_key"
ssh-keygen -q -t ed25519 -N '' -C 'remote recipe test client' -f "$keys/client_key"
cp "$keys/client_key.pub" "$keys/authorized_keys"
echo "remote-recipe-host $(cat "$keys/host_key.pub")" >"$keys/known_hosts"

# A login runs its command in the remote folder, with the remote's own
# home and temporary folder, and the converter on PATH (through a wrapper
# that counts its runs, to show the work went through sshd).
cat >"$work/remote-bin/s2p2s1p" <<EOF
#!/bin/sh
echo run >>'$work/remote-runs'
exec '$converter' "\$@"
EOF
cat >"$keys/login" <<EOF
#!/bin/sh
cd '$remote' || exit 1
HOME='$remote/home' TMPDIR='$remote/tmp' PATH='$work/remote-bin':\$PATH
export HOME TMPDIR PATH
[ -n "\$SSH_ORIGINAL_COMMAND" ] || exit 1
exec "\${SHELL:-/bin/sh}" -c "\$SSH_ORIGINAL_COMMAND"
EOF
chmod +x "$work/remote-bin/s2p2s1p" "$keys/login"

# The root sshd needs its privilege separation folder, which the system's
# service makes at boot; a user's sshd does not.
if [[ $(id -u) == 0 && ! -d /run/sshd ]]; then
    mkdir -p -m 0755 /run/sshd 2>/dev/null || true
fi

start_sshd() {
    local port=$1 waited
    cat >"$keys/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $keys/host_key
PidFile none
AuthorizedKeysFile $keys/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $user
ForceCommand $keys/login
MaxStartups 100
MaxSessions 100
LogLevel INFO
EOF
    : >"$keys/sshd.log"
    # timeout: should this script be killed outright, the sshd still ends.
    timeout 300 "$sshd" -D -f "$keys/sshd_config" -E "$keys/sshd.log" &
    sshd_pid=$!
    for ((waited = 0; waited < 100; waited++)); do
        grep -q 'Server listening' "$keys/sshd.log" && return 0
        kill -0 "$sshd_pid" 2>/dev/null || break
        sleep 0.05
    done
    stop_sshd
    return 1
}
port=""
for ((try = 0; try < 20; try++)); do
    candidate=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    if start_sshd "$candidate"; then port=$candidate; break; fi
    grep -qi 'address already in use\|cannot bind' "$keys/sshd.log" || break
done
[[ -n $port ]] || skip "sshd cannot start here: $(tr '\n' ' ' <"$keys/sshd.log")"

cat >"$keys/config" <<EOF
Host host1 host2
    HostName 127.0.0.1
    Port $port
    User $user
    IdentityFile $keys/client_key
    IdentitiesOnly yes
    HostKeyAlias remote-recipe-host
    UserKnownHostsFile $keys/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    BatchMode yes
    LogLevel ERROR
EOF
ssh_bin=$(command -v ssh)
cat >"$local_bin/ssh" <<EOF
#!/bin/sh
exec '$ssh_bin' -F '$keys/config' "\$@"
EOF
chmod +x "$local_bin/ssh"
export PATH=$local_bin:$PATH

if ! login=$(HOME=$work/local-home ssh host1 'pwd' 2>&1) || [[ $login != "$remote" ]]; then
    skip "sshd on 127.0.0.1:$port lets $user not log in: $login"
fi

# readme_recipes README: every indented block of README that names host1,
# without its indent, one after another apart by NUL bytes.
readme_recipes() {
    awk '
        function flush() { if (block ~ /host1/) printf "%s%c", block, 0; block = "" }
        /^    / { block = block substr($0, 5) "\n"; next }
        /^[ \t]*$/ { if (block != "") block = block "\n"; next }
        { flush() }
        END { flush() }' "$1"
}
