#!/usr/bin/env bash
# Transfers through the workspace calls the panes make
# (transfer_throughput_driver) against reference clients on the same data,
# in the same run, with the servers of tests/services:
# - one 256 MiB object, S3 -> local folder, against curl: throughput at least
#   0.7 of curl's; peak memory at most 1.5 times the object above idle;
# - 1,000 uploads of 1-64 KB files into S3, all completed and listed, in at
#   most 3 times what boto3 with 10 workers takes for the same files;
# - the same files into WebDAV, in at most 3 times what a curl loop takes;
# - 200 copies of 5 MB objects, S3 -> local folder, all completed, in at most
#   3 times what boto3 with 10 workers takes to download them.
# QM_BENCH_MANY (default 1000) and QM_BENCH_COPIES (default 200) change the counts.
#
# Usage (scripts/bench does this): with-services.sh bench/transfer_throughput.sh BUILD_FOLDER
set -euo pipefail

build=${1:?usage: transfer_throughput.sh BUILD_FOLDER}
endpoint=${QM_S3_ENDPOINT:?run under tests/services/with-services.sh}
bucket=${QM_S3_BUCKET:-test-bucket}
driver="$build/bench/transfer_throughput_driver"
[[ -x $driver ]] || { echo "no $driver: build with -DQUILLMARK_BENCH=ON" >&2; exit 2; }
runs=${QM_BENCH_RUNS:-3}
size=$((256 * 1024 * 1024))

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-transfer-bench.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
key="bench-$(basename "$work")/object.bin"
url="$endpoint/$bucket/$key"

# The test server takes unsigned requests, so curl can put the object itself.
head -c "$size" /dev/urandom >"$work/object.bin"
curl -sSf -o /dev/null -T "$work/object.bin" "$url"
curl -sSf -o "$work/warm.bin" "$url" # the server's first read is not measured
cmp -s "$work/object.bin" "$work/warm.bin" || { echo "the server did not keep the object" >&2; exit 1; }
rm -f "$work/warm.bin"

seconds_now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/curl.times"
: >"$work/synced.times"
: >"$work/app.times"
: >"$work/app.memory"
for ((run = 1; run <= runs; run++)); do
  rm -f "$work/curl.bin"
  start=$(seconds_now)
  curl -sSf -o "$work/curl.bin" "$url"
  end=$(seconds_now)
  echo "$end - $start" | bc -l >>"$work/curl.times"
  # For comparison only: the transfer makes its file durable (fsync before
  # the rename), which plain curl does not.
  sync "$work/curl.bin"
  synced=$(seconds_now)
  echo "$synced - $start" | bc -l >>"$work/synced.times"

  rm -rf "$work/app" && mkdir "$work/app"
  line=$("$driver" "$endpoint" "$bucket" "$key" "$work/app")
  cmp -s "$work/object.bin" "$work/app/object.bin" || { echo "the copy differs from the object" >&2; exit 1; }
  sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line" >>"$work/app.times"
  idle=$(sed -n 's/.*idle_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")
  peak=$(sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p' <<<"$line")
  echo "$((peak - idle))" >>"$work/app.memory"
done

curl_seconds=$(median <"$work/curl.times")
synced_seconds=$(median <"$work/synced.times")
app_seconds=$(median <"$work/app.times")
above_idle_kib=$(sort -n "$work/app.memory" | tail -1) # the worst run
mib() { echo "scale=1; $1 / 1048576" | bc -l; }
curl_rate=$(echo "$size / $curl_seconds" | bc -l)
app_rate=$(echo "$size / $app_seconds" | bc -l)
ratio=$(echo "scale=3; $app_rate / $curl_rate" | bc -l)
synced_ratio=$(echo "scale=3; $synced_seconds / $app_seconds" | bc -l)
memory_ratio=$(echo "scale=3; $above_idle_kib * 1024 / $size" | bc -l)

printf 'object                 %s MiB, median of %d runs each\n' "$(mib "$size")" "$runs"
printf 'curl                   %.3f s  %s MiB/s\n' "$curl_seconds" "$(mib "$curl_rate")"
printf 'AppState::transferItem %.3f s  %s MiB/s\n' "$app_seconds" "$(mib "$app_rate")"
printf 'throughput ratio       %s (target at least 0.7)\n' "$ratio"
printf 'curl, then fsync       %.3f s  (ratio against it %s, for comparison only)\n' "$synced_seconds" "$synced_ratio"
printf 'peak above idle        %s MiB = %s x the object (target at most 1.5)\n' \
  "$(mib $((above_idle_kib * 1024)))" "$memory_ratio"

status=0
(($(echo "$ratio < 0.7" | bc -l))) && { echo "FAIL: throughput below 0.7 of curl's"; status=1; }
(($(echo "$memory_ratio > 1.5" | bc -l))) && { echo "FAIL: peak memory above 1.5 x the object"; status=1; }
rm -f "$work/object.bin" "$work/app/object.bin"

# --- Many small files -------------------------------------------------------
python=/usr/bin/python3 # Debian's, with python3-boto3
many=${QM_BENCH_MANY:-1000}
copies=${QM_BENCH_COPIES:-200}
run_id=$(basename "$work")
mkdir -p "$work/many"
for ((i = 0; i < many; i++)); do
  head -c $(((RANDOM % 64 + 1) * 1024)) /dev/urandom >"$work/many/file-$(printf %04d "$i").bin"
done

# Prints the seconds boto3 with 10 workers takes to put (or get) every file.
boto3_seconds() { # put|get FOLDER_KEY_PREFIX LOCAL_FOLDER
  "$python" - "$@" <<'PY'
import concurrent.futures, os, sys, time
import boto3
from botocore.config import Config
action, prefix, folder = sys.argv[1:4]
s3 = boto3.client("s3", endpoint_url=os.environ["QM_S3_ENDPOINT"], aws_access_key_id="S3RVER",
                  aws_secret_access_key=os.environ.get("QM_S3_SECRET_KEY", "S3RVER"), region_name="us-east-1",
                  config=Config(s3={"addressing_style": "path"}, max_pool_connections=10))
bucket = os.environ.get("QM_S3_BUCKET", "test-bucket")
if action == "put":
    names = sorted(os.listdir(folder))
    bodies = {name: open(os.path.join(folder, name), "rb").read() for name in names}
    work = lambda name: s3.put_object(Bucket=bucket, Key=prefix + name, Body=bodies[name])
else:
    names = [o["Key"][len(prefix):] for page in s3.get_paginator("list_objects_v2").paginate(Bucket=bucket, Prefix=prefix)
             for o in page.get("Contents", [])]
    work = lambda name: s3.download_file(bucket, prefix + name, os.path.join(folder, name))
start = time.time()
with concurrent.futures.ThreadPoolExecutor(10) as pool:
    list(pool.map(work, names))
print(f"{time.time() - start:.6f}")
PY
}
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio_of() { echo "scale=2; $1 / $2" | bc -l; }
# Prints the figures of one comparison and fails it above 3 times the reference.
judge() { # WHAT REFERENCE_NAME REFERENCE_SECONDS OURS_NAME LINE
  local seconds ratio
  seconds=$(field seconds "$5")
  ratio=$(ratio_of "$seconds" "$3")
  printf '%-30s %s %.3f s, %s %.3f s, ratio %s (target at most 3)\n' "$1" "$2" "$3" "$4" "$seconds" "$ratio"
  (($(echo "$ratio > 3" | bc -l))) && { echo "FAIL: $1 above 3 x $2"; status=1; }
  return 0
}
check_all() { # WHAT LINE COUNT
  local completed listed
  completed=$(field completed "$2")
  listed=$(field listed "$2")
  if [[ $completed != "$3" || $listed != "$3" ]]; then
    echo "FAIL: $1: $completed of $3 completed, $listed listed ($(field first_error "$2"))"
    status=1
  fi
}

s3_reference=$(boto3_seconds put "boto3-$run_id/" "$work/many")
s3_line=$("$driver" uploads s3 "$endpoint" "$bucket" "/uploads-$run_id/" "$work/many") || true
check_all "uploads to S3" "$s3_line" "$many"
judge "$many uploads to S3" "boto3 (10 workers)" "$s3_reference" "AppState::uploadLocalFile" "$s3_line"

if [[ -n ${QM_WEBDAV_URL:-} ]]; then
  dav=${QM_WEBDAV_URL%/}
  login="$QM_WEBDAV_USER:$QM_WEBDAV_PASSWORD"
  curl -sSf -o /dev/null -u "$login" -X MKCOL "$dav/curl-$run_id/"
  curl -sSf -o /dev/null -u "$login" -X MKCOL "$dav/uploads-$run_id/"
  start=$(seconds_now)
  for file in "$work"/many/*; do
    curl -sSf -o /dev/null -u "$login" -T "$file" "$dav/curl-$run_id/$(basename "$file")"
  done
  end=$(seconds_now)
  dav_reference=$(echo "$end - $start" | bc -l)
  dav_line=$("$driver" uploads webdav "$dav" - "/uploads-$run_id/" "$work/many") || true
  check_all "uploads to WebDAV" "$dav_line" "$many"
  judge "$many uploads to WebDAV" "curl loop" "$dav_reference" "AppState::uploadLocalFile" "$dav_line"
else
  echo "no WebDAV server (QM_WEBDAV_URL): its uploads are not measured"
fi
rm -rf "$work/many"

# --- Many 5 MB copies from S3 to a local folder -----------------------------
mkdir -p "$work/five" "$work/boto3-copies" "$work/app-copies"
for ((i = 0; i < copies; i++)); do
  head -c $((5 * 1024 * 1024)) /dev/urandom >"$work/five/copy-$(printf %03d "$i").bin"
done
boto3_seconds put "copies-$run_id/" "$work/five" >/dev/null
rm -rf "$work/five"
copy_reference=$(boto3_seconds get "copies-$run_id/" "$work/boto3-copies")
rm -rf "$work/boto3-copies"
copy_line=$("$driver" copies "$endpoint" "$bucket" "/copies-$run_id/" "$work/app-copies") || true
check_all "copies from S3" "$copy_line" "$copies"
judge "$copies copies of 5 MB S3 -> local" "boto3 (10 workers)" "$copy_reference" "AppState::transferItem" "$copy_line"

echo "load: $(uptime)"
((status == 0)) && echo "PASS"
exit "$status"
