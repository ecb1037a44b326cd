#!/usr/bin/env bash
# WebDAV peer: Apache 2 with mod_dav and basic auth, on 127.0.0.1.
# Usage: webdav.sh start DIR | webdav.sh stop DIR
# As root the workers run as www-data, which owns the data folder: a folder a
# test creates there directly (not over WebDAV) must be handed to www-data too.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/lib.sh"

readonly modules=/usr/lib/apache2/modules
readonly user=quill

start_service() {
  local dir=$1
  qm_require apache2 htpasswd curl setpriv
  local port password
  port=$(qm_free_port)
  password=$(qm_random_secret)
  mkdir -p "$dir/data" "$dir/lock" "$dir/run" "$dir/htdocs"
  # -i: the password comes on stdin, never on a command line.
  printf '%s\n' "$password" | htpasswd -ciB "$dir/htpasswd" "$user" 2>/dev/null

  local account=""
  if qm_is_root; then
    account=$'User www-data\nGroup www-data'
    chown www-data:www-data "$dir/data" "$dir/lock"
    chown root:www-data "$dir/htpasswd"
    chmod 0640 "$dir/htpasswd"
    chmod 0711 "$dir"
    setpriv --reuid=www-data --regid=www-data --clear-groups \
      test -w "$dir/data" -a -r "$dir/htpasswd" ||
      qm_die "www-data cannot reach $dir: its parent folders need o+x"
  fi

  cat >"$dir/apache2.conf" <<CONF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen 127.0.0.1:$port
PidFile "$dir/run/apache2.pid"
DefaultRuntimeDir "$dir/run"
ErrorLog "$dir/error.log"
LogLevel warn
$account

LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule mime_module $modules/mod_mime.so
LoadModule alias_module $modules/mod_alias.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so

StartServers 1
ServerLimit 4
ThreadsPerChild 16
MinSpareThreads 8
MaxSpareThreads 64
MaxRequestWorkers 64
TypesConfig /etc/mime.types
LogFormat "%h \"%r\" %>s %b" short
CustomLog "$dir/access.log" short
DAVLockDB "$dir/lock/DAVLock"

DocumentRoot "$dir/htdocs"
<Directory />
  Options None
  AllowOverride None
  Require all denied
</Directory>

Alias /dav "$dir/data"
<Directory "$dir/data">
  Options None
  Dav On
  AuthType Basic
  AuthName "Quillmark test"
  AuthUserFile "$dir/htpasswd"
  Require valid-user
</Directory>
CONF

  apache2 -t -f "$dir/apache2.conf" >"$dir/error.log" 2>&1 || {
    qm_show_log "$dir/error.log"
    return 1
  }
  apache2 -f "$dir/apache2.conf" -DFOREGROUND </dev/null >>"$dir/error.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/apache2.pid"

  local url="http://127.0.0.1:$port/dav/"
  qm_wait_until "Apache WebDAV" "$pid" "$dir/error.log" \
    curl -sf -o /dev/null --max-time 2 -X PROPFIND -H 'Depth: 0' \
    --user "$user:$password" "$url"
  qm_emit QM_WEBDAV_URL "$url"
  qm_emit QM_WEBDAV_USER "$user"
  qm_emit QM_WEBDAV_PASSWORD "$password"
  qm_emit QM_WEBDAV_ROOT "$dir/data"
}

stop_service() {
  qm_stop_pidfile "$1/apache2.pid"
}

qm_service_main "$@"
