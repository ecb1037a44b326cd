#!/usr/bin/env bash
# S3-compatible peer (S3rver, SigV4 checked) on 127.0.0.1.
# Usage: s3.sh start DIR | s3.sh stop DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/lib.sh"

start_service() {
  local dir=$1
  qm_require node curl
  [[ -f $here/node_modules/@20minutes/s3rver/package.json ]] ||
    qm_die "S3rver is not installed: run 'npm ci' in $here (scripts/setup does)"
  mkdir -p "$dir/data"
  # Port 0: the server takes whatever the kernel gives and prints it.
  node --openssl-legacy-provider "$here/s3-server.js" "$dir/data" 0 \
    </dev/null >"$dir/s3.log" 2>&1 &
  local pid=$!
  echo "$pid" >"$dir/s3.pid"
  qm_wait_until "S3 server" "$pid" "$dir/s3.log" grep -q '^port=[0-9]' "$dir/s3.log"
  local port
  port=$(sed -n 's/^port=\([0-9]*\)$/\1/p' "$dir/s3.log" | head -n 1)
  local endpoint="http://127.0.0.1:$port"
  qm_wait_until "S3 server" "$pid" "$dir/s3.log" \
    curl -sf -o /dev/null --max-time 2 "$endpoint/test-bucket?list-type=2&max-keys=1"
  qm_emit QM_S3_ENDPOINT "$endpoint"
  qm_emit QM_S3_ACCESS_KEY S3RVER
  qm_emit QM_S3_SECRET_KEY S3RVER
  qm_emit QM_S3_BUCKET test-bucket
}

stop_service() {
  qm_stop_pidfile "$1/s3.pid"
}

qm_service_main "$@"
