#!/usr/bin/env bash
# Secret Service peer: a private D-Bus session bus with gnome-keyring's secrets
# component, its "login" keyring created and unlocked with a throwaway
# password. HOME and XDG folders point under DIR, so the user's own keyring is
# never touched.
# Usage: keyring.sh start DIR | keyring.sh stop DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/lib.sh"

bus_call() {
  dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus "$@"
}

secrets_owned() {
  bus_call org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets |
    grep -q 'boolean true'
}

start_service() {
  local dir=$1
  qm_require dbus-daemon dbus-send gnome-keyring-daemon
  # Exported before the bus starts: whatever runs on it inherits them.
  qm_private_home "$dir"
  local address="unix:path=$XDG_RUNTIME_DIR/bus"

  # No service folders: nothing is started on demand behind our back, so a
  # second keyring daemon cannot appear and every process has a known pid.
  cat >"$dir/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>$address</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  dbus-daemon --config-file="$dir/session.conf" --nofork --nopidfile \
    </dev/null >"$dir/dbus.log" 2>&1 &
  local bus_pid=$!
  echo "$bus_pid" >"$dir/dbus.pid"
  export DBUS_SESSION_BUS_ADDRESS=$address
  qm_wait_until "D-Bus session" "$bus_pid" "$dir/dbus.log" bus_call org.freedesktop.DBus.GetId

  # The password only has to unlock a keyring that dies with this run.
  qm_random_secret | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$dir/keyring.log" 2>&1 &
  local keyring_pid=$!
  echo "$keyring_pid" >"$dir/keyring.pid"
  # --unlock returns before the daemon owns its name on the bus.
  qm_wait_until gnome-keyring "$keyring_pid" "$dir/keyring.log" secrets_owned
  qm_emit DBUS_SESSION_BUS_ADDRESS "$address"
}

stop_service() {
  qm_stop_pidfile "$1/keyring.pid"
  qm_stop_pidfile "$1/dbus.pid"
}

qm_service_main "$@"
