#!/usr/bin/env bash
# Runs the palette test of the window and its sheets on a virtual X display
# under KDE's Breeze Dark, set the way a KDE user has it: Qt's KDE platform
# theme reading kdeglobals from a fresh config folder (it applies only on a
# real display platform, never offscreen). The test is told the window
# colour the theme gives, so a theme that did not apply fails it.
#
# Usage: breeze_dark_under_xvfb.sh UI_TESTS KDEGLOBALS
set -euo pipefail
tests=$1
theme=$2
[ -f "$theme" ] || { echo "no theme at $theme: skipped" >&2; exit 77; }
command -v xvfb-run >/dev/null || { echo "missing xvfb-run: run scripts/setup" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qm-breeze.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/.config" "$work/runtime"
chmod 0700 "$work/runtime"
cp "$theme" "$work/home/.config/kdeglobals"
window=$(awk -F= '/^\[Colors:Window\]/ {in_window=1; next} /^\[/ {in_window=0}
  in_window && $1 == "BackgroundNormal" {split($2, c, ","); printf "#%02x%02x%02x", c[1], c[2], c[3]}' "$theme")

env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE \
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb QM_EXPECTED_WINDOW_COLOR="$window" \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$tests" --gtest_filter='DesktopPalettesWindowTest.TheRunningDesktopsOwnPaletteToo'
