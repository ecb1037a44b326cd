#!/usr/bin/env bash
# Runs CMD with the real test peers up on 127.0.0.1, then stops every one of
# them by pid (also on failure, SIGINT and SIGTERM) and removes their folder.
# Exits with CMD's status.
#
# Usage: with-services.sh CMD [ARGS...]      e.g. with-services.sh ctest ...
#        with-services.sh bash               an interactive shell inside them
# QM_SERVICES="s3 webdav ssh keyring" picks some (unset: all of them; empty: none).
# QM_SERVICE_TIMEOUT: seconds each may take to answer (default 20).
# shellcheck disable=SC2317 # cleanup and on_signal run from traps
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/lib.sh"

(($#)) || qm_die "usage: ${0##*/} CMD [ARGS...]"

# The keyring comes first: it sets the private HOME the others then inherit.
known=(keyring s3 webdav ssh)
read -ra wanted <<<"${QM_SERVICES-${known[*]}}"
for name in "${wanted[@]}"; do
  [[ " ${known[*]} " == *" $name "* ]] || qm_die "unknown service '$name' (known: ${known[*]})"
done
selected=()
for name in "${known[@]}"; do
  [[ " ${wanted[*]} " == *" $name "* ]] && selected+=("$name")
done

root=$(mktemp -d "${TMPDIR:-/tmp}/qm-services.XXXXXXXX")
# Traversable (not listable): the WebDAV workers run as another user.
chmod 0711 "$root"
started=()
cmd_pid=""
signalled=0

cleanup() {
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    "$here/${started[i]}.sh" stop "$root/${started[i]}" || true
  done
  rm -rf "$root"
}
trap cleanup EXIT

# Before CMD runs a signal just ends us (and cleanup runs); afterwards it goes
# to CMD, as TERM because a background job ignores INT. A second one kills it.
on_signal() {
  [[ -n $cmd_pid ]] || exit "$1"
  if ((signalled)); then
    kill -KILL "$cmd_pid" 2>/dev/null || true
  else
    kill -TERM "$cmd_pid" 2>/dev/null || true
  fi
  signalled=1
}
trap 'on_signal 129' HUP
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

# Exports the NAME=VALUE lines a start script printed.
export_lines() {
  local line
  while IFS= read -r line; do
    [[ -n $line ]] || continue
    [[ $line =~ ^([A-Z_][A-Z0-9_]*)=(.*)$ ]] || qm_die "unexpected output: $line"
    export "${BASH_REMATCH[1]}=${BASH_REMATCH[2]}"
  done <<<"$1"
}

began=$(qm_now_us)
if [[ " ${selected[*]} " != *" keyring "* ]]; then
  qm_private_home "$root/session" >/dev/null
  # No private bus: keep tests away from the user's own keyring.
  unset DBUS_SESSION_BUS_ADDRESS
fi
for name in "${selected[@]}"; do
  started+=("$name")
  output=$("$here/$name.sh" start "$root/$name") || qm_die "$name did not start"
  export_lines "$output"
done
elapsed_ms=$((($(qm_now_us) - began) / 1000))
echo "${0##*/}: ${selected[*]:-no services} up in $elapsed_ms ms" >&2

# In the background so a signal reaches us while it runs. It keeps our stdin
# (a background job would get /dev/null), unless there is none, as under CI.
if { : <&0; } 2>/dev/null; then
  "$@" <&0 &
else
  "$@" </dev/null &
fi
cmd_pid=$!
status=0
while qm_alive "$cmd_pid"; do
  wait "$cmd_pid" || true
done
wait "$cmd_pid" || status=$?
exit "$status"
