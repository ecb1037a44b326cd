# shellcheck shell=bash
# Helpers shared by the test-peer scripts. Sourced, never run.
# Every service runs on 127.0.0.1 only, in a folder the caller owns, and is
# stopped by the pid recorded there.

QM_SERVICE_TIMEOUT="${QM_SERVICE_TIMEOUT:-20}"
[[ $QM_SERVICE_TIMEOUT =~ ^[1-9][0-9]*$ ]] || {
  echo "QM_SERVICE_TIMEOUT must be a whole number of seconds" >&2
  exit 1
}
QM_PYTHON=/usr/bin/python3 # Debian's interpreter: the one with boto3, whatever PATH says

qm_die() {
  printf '%s: %s\n' "${0##*/}" "$*" >&2
  exit 1
}

qm_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || qm_die "'$tool' is missing (scripts/setup installs it)"
  done
}

# Microseconds since the epoch (whatever the locale's decimal point).
qm_now_us() {
  echo "${EPOCHREALTIME//[!0-9]/}"
}

qm_is_root() {
  [[ $(id -u) -eq 0 ]]
}

# A port the kernel just handed out on 127.0.0.1; free unless someone races us for it.
qm_free_port() {
  "$QM_PYTHON" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

qm_random_secret() {
  od -An -N16 -tx1 /dev/urandom | tr -d ' \n'
}

# Prints one variable for the caller to export; values never hold a newline.
qm_emit() {
  [[ $2 != *$'\n'* ]] || qm_die "value of $1 holds a newline"
  printf '%s=%s\n' "$1" "$2"
}

qm_show_log() {
  local log=$1
  printf -- '--- %s ---\n' "$log" >&2
  if [[ -s $log ]]; then tail -n 40 "$log" >&2; else echo '(empty)' >&2; fi
}

# Alive and not a zombie: the services outlive their start script, and their
# new parent may take its time to reap them.
qm_alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

# qm_wait_until NAME PID LOG CMD...: polls CMD until it succeeds. Fails with the
# service's log if PID exits first or QM_SERVICE_TIMEOUT seconds pass.
qm_wait_until() {
  local name=$1 pid=$2 log=$3
  shift 3
  local deadline=$(($(qm_now_us) + QM_SERVICE_TIMEOUT * 1000000))
  until "$@" >/dev/null 2>&1; do
    if ! qm_alive "$pid"; then
      echo "${0##*/}: $name exited before it answered" >&2
      qm_show_log "$log"
      return 1
    fi
    if (($(qm_now_us) >= deadline)); then
      echo "${0##*/}: $name did not answer within ${QM_SERVICE_TIMEOUT} s" >&2
      qm_show_log "$log"
      return 1
    fi
    sleep 0.05
  done
}

# Stops the process whose pid FILE holds: TERM, a few seconds' grace, then KILL.
qm_stop_pidfile() {
  local file=$1 pid
  [[ -f $file ]] || return 0
  pid=$(<"$file")
  rm -f "$file"
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    qm_alive "$pid" || return 0
    sleep 0.05
  done
  echo "${0##*/}: pid $pid ignored TERM; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
}

# A throwaway HOME and XDG folders under DIR, so nothing reaches the user's own
# files or keyring. Exports them and prints them for the caller.
qm_private_home() {
  local dir=$1
  mkdir -p "$dir/home/.local/share" "$dir/home/.config" "$dir/home/.cache"
  install -d -m 0700 "$dir/runtime"
  export HOME="$dir/home"
  export XDG_DATA_HOME="$dir/home/.local/share"
  export XDG_CONFIG_HOME="$dir/home/.config"
  export XDG_CACHE_HOME="$dir/home/.cache"
  export XDG_RUNTIME_DIR="$dir/runtime"
  local name
  for name in HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
    qm_emit "$name" "${!name}"
  done
}

# Common entry: "SCRIPT start DIR" or "SCRIPT stop DIR"; calls start_service /
# stop_service defined by the script. A failed start stops what it began.
qm_service_main() {
  [[ $# -eq 2 && ($1 == start || $1 == stop) ]] || qm_die "usage: ${0##*/} start|stop DIR"
  local dir=$2
  case $1 in
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    # set -e is off inside "if !", so undo a failed start from the EXIT trap.
    # shellcheck disable=SC2064 # the folder is fixed now
    trap "stop_service $(printf %q "$dir")" EXIT
    start_service "$dir"
    trap - EXIT
    ;;
  stop)
    [[ -d $dir ]] || return 0
    stop_service "$(cd "$dir" && pwd)"
    ;;
  esac
}
