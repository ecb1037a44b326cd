#!/usr/bin/env bash
# Copies a 256 MiB object from the S3 server of tests/services into a local
# folder through AppState::transferItem (transfer_throughput_driver) and with
# curl from the same server to a file, in the same run, and compares them.
# Targets: throughput at least 0.7 of curl's; the transfer's peak memory at
# most 1.5 times the object's size above the idle process.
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
((status == 0)) && echo "PASS"
exit "$status"
