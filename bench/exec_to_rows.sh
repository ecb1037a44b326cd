#!/usr/bin/env bash
# From exec to rows on screen for a local folder of 100,000 entries: the
# Quillmark window against a plain QTableView program fed by readdir and
# fstatat (exec_to_rows_driver), on a display of Xvfb's own.
# Target: ratio_to_plain_table at most 2.
#
# Usage (scripts/bench does this): bench/exec_to_rows.sh BUILD_FOLDER
set -euo pipefail

build=${1:?usage: exec_to_rows.sh BUILD_FOLDER}
driver="$build/bench/exec_to_rows_driver"
[[ -x $driver ]] || { echo "no $driver: build with -DQUILLMARK_BENCH=ON" >&2; exit 2; }
unset QT_QPA_PLATFORM
runtime=$(mktemp -d "${TMPDIR:-/tmp}/qm-exec-to-rows.XXXXXXXX")
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime
xvfb-run -a -s "-screen 0 1600x1000x24" "$driver"
