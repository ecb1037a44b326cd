#!/usr/bin/env bash
# SSH peer for the reachability probe: OpenSSH's sshd on 127.0.0.1 and a free
# high port. Only its banner matters, so every way of logging in is off.
# Usage: ssh.sh start DIR | ssh.sh stop DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/lib.sh"

readonly sshd=/usr/sbin/sshd

# In a subshell: a failed connect must not end the caller.
banner_answers() (
  exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
  IFS= read -r -t 2 line <&3 || true
  [[ $line == SSH-2.0-* ]]
)

start_service() {
  local dir=$1
  [[ -x $sshd ]] || qm_die "$sshd is missing (scripts/setup installs openssh-server)"
  qm_require ssh-keygen
  local port
  port=$(qm_free_port)
  ssh-keygen -q -t ed25519 -N '' -C quillmark-test -f "$dir/ssh_host_ed25519_key"
  # Privilege separation needs its empty chroot when sshd runs as root.
  if qm_is_root; then install -d -m 0755 /run/sshd; fi

  cat >"$dir/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $dir/ssh_host_ed25519_key
PidFile $dir/sshd-own.pid
UsePAM no
PermitRootLogin no
PubkeyAuthentication no
PasswordAuthentication no
KbdInteractiveAuthentication no
AuthorizedKeysFile none
AllowTcpForwarding no
X11Forwarding no
PermitTunnel no
LogLevel INFO
CONF

  "$sshd" -t -f "$dir/sshd_config" >"$dir/sshd.log" 2>&1 || {
    qm_show_log "$dir/sshd.log"
    return 1
  }
  "$sshd" -D -e -f "$dir/sshd_config" </dev/null >>"$dir/sshd.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/sshd.pid"
  qm_wait_until sshd "$pid" "$dir/sshd.log" banner_answers "$port"
  qm_emit QM_SSH_HOST 127.0.0.1
  qm_emit QM_SSH_PORT "$port"
}

stop_service() {
  qm_stop_pidfile "$1/sshd.pid"
}

qm_service_main "$@"
