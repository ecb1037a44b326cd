#!/usr/bin/env bash
# Starts Quillmark the way a user does, through scripts/run, on a virtual X
# display with a fresh home folder (so it opens on the demo sandbox), and
# checks it from outside the process: its window appears with at least its
# minimum size; "Mount Local Folder…" clicked with the mouse opens the real
# file panel, a folder path typed into it and Return make that folder a saved
# bookmark whose files the left pane lists; Ctrl+Q ends the program, and it
# exits with status 0. The window and the panel are grabbed into
# build/screenshots/ on the way.
#
# Widgets are found by their labels through the accessibility bus (AT-SPI),
# as assistive technology finds them, never by fixed positions.
#
# Usage: scripts_run_under_xvfb.sh [screenshot.png]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
finder=$top/tests/ui/accessible_widgets.py
# Debian's own Python carries the AT-SPI bindings.
python=/usr/bin/python3

if [ "${1:-}" != "--inside-display" ]; then
  shot=${1:-$top/build/screenshots/quillmark-window.png}
  mkdir -p "$(dirname "$shot")"
  for tool in xvfb-run dbus-run-session xdotool xwininfo import; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
  done
  "$python" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    { echo "missing the AT-SPI bindings (python3-gi, gir1.2-atspi-2.0): run scripts/setup" >&2; exit 1; }
  # The script runs again inside the virtual display, on a session bus of its
  # own that carries the accessibility bus and ends with it.
  exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash "${BASH_SOURCE[0]}" --inside-display "$shot"
fi
shot=$2
panel_shot=$(dirname "$shot")/quillmark-mount-panel.png

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-xvfb.XXXXXXXX")
app=""
# Ends the program if a check failed while it ran, then removes the folders.
cleanup() {
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# A home with a folder of its own, for the panel to start in.
mkdir -p "$work/home/Documents" "$work/runtime"
chmod 0700 "$work/runtime"
log=$work/quillmark.log
fail() {
  echo "$*" >&2
  tail -n 30 "$log" >&2
  exit 1
}

# A fresh home: no saved connections, so the demo sandbox opens in both panes.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime \
  QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 bash "$top/scripts/run" >"$log" 2>&1 &
app=$!

# The first run builds the program; give it time while it is alive.
window=""
for _ in $(seq 1 1200); do
  window=$(xdotool search --onlyvisible --name '^Quillmark$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$app" 2>/dev/null || fail "scripts/run ended before a window appeared:"
  sleep 0.5
done
[ -n "$window" ] || fail "no Quillmark window appeared"

# Let both panes list the demo buckets before the picture is taken.
sleep 2
read -r left top_edge width height < <(xwininfo -id "$window" |
  awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
if [ "$width" -lt 1080 ] || [ "$height" -lt 680 ]; then
  fail "the window is ${width}x${height}, below 1080x680"
fi
import -window "$window" "$shot"

# Waits up to 10 s for a widget of that role and name; prints its first box.
find_widget() {
  local boxes
  for _ in $(seq 1 100); do
    if boxes=$("$python" "$finder" "$1" "$2" 2>/dev/null); then
      echo "$boxes"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The folder to mount, with a file its pane must list.
folder=$work/Holiday-Photos
mkdir -p "$folder"
echo "sand" >"$folder/beach-day.jpg"

box=$(find_widget "push button" "Mount Local Folder…" | head -n 1) || fail "no \"Mount Local Folder…\" button"
read -r x y w h <<<"$box"
xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1

# The real panel, titled with its prompt; the sidebar's target pane is the left one.
panel=""
for _ in $(seq 1 100); do
  panel=$(xdotool search --onlyvisible --name '^Open in Left Pane' 2>/dev/null | head -n 1 || true)
  [ -n "$panel" ] && break
  sleep 0.1
done
[ -n "$panel" ] || fail "clicking \"Mount Local Folder…\" opened no \"Open in Left Pane\" panel"
# It starts in the home folder, whatever the working directory.
find_widget "*" "Documents" >/dev/null || fail "the panel does not show the home folder"
import -window "$panel" "$panel_shot"
xdotool windowfocus --sync "$panel"
xdotool type --delay 15 "$folder"
xdotool key Return
for _ in $(seq 1 50); do
  xdotool search --onlyvisible --name '^Open in Left Pane' >/dev/null 2>&1 || break
  sleep 0.1
done
! xdotool search --onlyvisible --name '^Open in Left Pane' >/dev/null 2>&1 || fail "the panel stayed open after Return"

# The left pane (left of the window's middle) lists the mounted folder's file.
listed=""
for _ in $(seq 1 100); do
  while read -r cx _ cw _; do
    [ -n "$cx" ] && [ $((cx + cw / 2)) -lt $((left + width / 2)) ] && listed=yes
  done < <("$python" "$finder" "table cell" "beach-day.jpg" 2>/dev/null || true)
  [ -n "$listed" ] && break
  sleep 0.1
done
[ -n "$listed" ] || fail "after the panel closed, the left pane does not list the mounted folder"

xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
for _ in $(seq 1 50); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "Quillmark did not quit within 5 seconds of Ctrl+Q"
status=0
wait "$app" || status=$?
app=""
[ "$status" -eq 0 ] || fail "Quillmark exited with status $status:"

# The mount is a saved bookmark: the settings store names the folder and its bookmark.
settings=$work/home/.config/Quillmark/Quillmark.conf
[ -f "$settings" ] || fail "no settings store at $settings"
grep -qF "Holiday-Photos (Local)" "$settings" || fail "the settings hold no \"Holiday-Photos (Local)\" bookmark"
grep -qF "$folder" "$settings" || fail "the saved bookmark does not name $folder"
echo "Quillmark showed its ${width}x${height} window, mounted a folder through the real panel and quit cleanly on Ctrl+Q"
