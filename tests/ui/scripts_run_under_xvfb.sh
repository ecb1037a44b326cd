#!/usr/bin/env bash
# Starts Quillmark the way a user does, through scripts/run, on a virtual X
# display with a fresh home folder (so it opens on the demo sandbox), and
# checks it from outside the process: its window appears with at least its
# minimum size, Ctrl+Q ends it, and it exits with status 0. The window is
# grabbed into build/screenshots/quillmark-window.png on the way.
#
# Usage: scripts_run_under_xvfb.sh [screenshot.png]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ "${1:-}" != "--inside-display" ]; then
  shot=${1:-$top/build/screenshots/quillmark-window.png}
  mkdir -p "$(dirname "$shot")"
  for tool in xvfb-run xdotool xwininfo import; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
  done
  # The script runs again inside the virtual display.
  exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "${BASH_SOURCE[0]}" --inside-display "$shot"
fi
shot=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-xvfb.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/runtime"
chmod 0700 "$work/runtime"
log=$work/quillmark.log
# A fresh home: no saved connections, so the demo sandbox opens in both panes.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime \
  QT_QPA_PLATFORM=xcb bash "$top/scripts/run" >"$log" 2>&1 &
app=$!

# The first run builds the program; give it time while it is alive.
window=""
for _ in $(seq 1 1200); do
  window=$(xdotool search --onlyvisible --name '^Quillmark$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || { echo "scripts/run ended before a window appeared:" >&2; tail -n 30 "$log" >&2; exit 1; }
  sleep 0.5
done
[ -n "$window" ] || { echo "no Quillmark window appeared" >&2; kill "$app"; exit 1; }

# Let both panes list the demo buckets before the picture is taken.
sleep 2
read -r width height < <(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
if [ "$width" -lt 1080 ] || [ "$height" -lt 680 ]; then
  echo "the window is ${width}x${height}, below 1080x680" >&2
  kill "$app"
  exit 1
fi
import -window "$window" "$shot"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 50); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
  echo "Quillmark did not quit within 5 seconds of Ctrl+Q" >&2
  kill "$app"
  exit 1
fi
wait "$app" || { status=$?; echo "Quillmark exited with status $status:" >&2; tail -n 30 "$log" >&2; exit 1; }
echo "Quillmark showed its ${width}x${height} window and quit cleanly on Ctrl+Q"
