#!/usr/bin/env bash
# Checks by hand that the peers with-services.sh started answer as the tests
# expect. Run inside it: tests/services/with-services.sh tests/services/check-services.sh
# Checks only the services whose variables are set.
# shellcheck disable=SC2016 # the single-quoted scripts get their values as arguments
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/lib.sh"

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok   $what"
  else
    failed=$((failed + 1))
    echo "FAIL $what"
  fi
}

http_code() {
  curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$@"
}

if [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
  secret=$(qm_random_secret)
  check "secret-tool store" bash -c 'printf %s "$1" |
    secret-tool store --label="Quillmark check" service quillmark-check account check' _ "$secret"
  check "secret-tool lookup finds it" test "$(secret-tool lookup service quillmark-check account check)" = "$secret"
  check "keyring lives in the private HOME" test -f "$XDG_DATA_HOME/keyrings/login.keyring"
  check "secret-tool clear" secret-tool clear service quillmark-check account check
fi

if [[ -n ${QM_WEBDAV_URL:-} ]]; then
  auth=(--user "$QM_WEBDAV_USER:$QM_WEBDAV_PASSWORD")
  check "WebDAV refuses no credentials (401)" test "$(http_code -X PROPFIND -H 'Depth: 1' "$QM_WEBDAV_URL")" = 401
  check "WebDAV refuses a wrong password (401)" \
    test "$(http_code --user "$QM_WEBDAV_USER:wrong" -X PROPFIND -H 'Depth: 1' "$QM_WEBDAV_URL")" = 401
  check "WebDAV PUT (201)" test "$(http_code "${auth[@]}" -T "$here/package.json" "${QM_WEBDAV_URL}sp%20%C3%BC.txt")" = 201
  check "PUT lands in QM_WEBDAV_ROOT" cmp -s "$here/package.json" "$QM_WEBDAV_ROOT/sp ü.txt"
  listing=$(curl -s --max-time 5 "${auth[@]}" -X PROPFIND -H 'Depth: 1' -w '\n%{http_code}' "$QM_WEBDAV_URL")
  check "WebDAV PROPFIND Depth 1 (207)" test "${listing##*$'\n'}" = 207
  check "PROPFIND lists the file" grep -q 'sp%20%c3%bc.txt' <<<"$listing"
  check "WebDAV DELETE (204)" test "$(http_code "${auth[@]}" -X DELETE "${QM_WEBDAV_URL}sp%20%C3%BC.txt")" = 204
fi

if [[ -n ${QM_SSH_PORT:-} ]]; then
  # shellcheck disable=SC2153 # set with QM_SSH_PORT
  banner=$(timeout 5 bash -c 'exec 3<>"/dev/tcp/$1/$2" && IFS= read -r line <&3 && printf %s "$line"' _ \
    "$QM_SSH_HOST" "$QM_SSH_PORT")
  check "sshd banner (${banner%$'\r'})" test "${banner:0:8}" = SSH-2.0-
fi

if [[ -n ${QM_S3_ENDPOINT:-} ]]; then
  check "S3 PUT/GET, wrong secret refused, truncated listing (boto3)" "$QM_PYTHON" - <<'PY'
import os
import boto3
import botocore
from botocore.config import Config

def client(secret):
    return boto3.client(
        "s3",
        endpoint_url=os.environ["QM_S3_ENDPOINT"],
        aws_access_key_id=os.environ["QM_S3_ACCESS_KEY"],
        aws_secret_access_key=secret,
        region_name="us-east-1",
        config=Config(signature_version="s3v4", s3={"addressing_style": "path"},
                      retries={"max_attempts": 1}),
    )

bucket = os.environ["QM_S3_BUCKET"]
s3 = client(os.environ["QM_S3_SECRET_KEY"])
s3.put_object(Bucket=bucket, Key="check/sp ü.txt", Body=b"hello")
assert s3.get_object(Bucket=bucket, Key="check/sp ü.txt")["Body"].read() == b"hello"
try:
    client("wrong").get_object(Bucket=bucket, Key="check/sp ü.txt")
    raise SystemExit("a wrong secret was accepted")
except botocore.exceptions.ClientError as error:
    assert error.response["Error"]["Code"] == "SignatureDoesNotMatch", error.response
    assert error.response["ResponseMetadata"]["HTTPStatusCode"] == 403
for i in range(5):
    s3.put_object(Bucket=bucket, Key=f"check/page-{i}", Body=b"x")
keys, token = [], None
while True:
    extra = {"ContinuationToken": token} if token else {}
    page = s3.list_objects_v2(Bucket=bucket, Prefix="check/page-", MaxKeys=2, **extra)
    keys += [item["Key"] for item in page.get("Contents", [])]
    if not page["IsTruncated"]:
        break
    token = page["NextContinuationToken"]
assert keys == [f"check/page-{i}" for i in range(5)], keys
for key in keys + ["check/sp ü.txt"]:
    s3.delete_object(Bucket=bucket, Key=key)
PY
fi

echo "check-services: $passed passed, $failed failed"
((failed == 0))
