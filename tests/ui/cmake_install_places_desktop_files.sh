#!/usr/bin/env bash
# Installs the build into a fresh prefix, as a packager does, and checks that
# the desktop can find the program: the executable in bin/, a desktop entry
# that desktop-file-validate accepts (hints included) in share/applications/,
# and the icon it names in the hicolor theme's scalable apps folder.
#
# Usage: cmake_install_places_desktop_files.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
command -v desktop-file-validate >/dev/null || { echo "missing desktop-file-validate: run scripts/setup" >&2; exit 1; }

prefix=$(mktemp -d "${TMPDIR:-/tmp}/qm-install.XXXXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "$*" >&2; exit 1; }
program=$prefix/bin/quillmark
entry=$prefix/share/applications/quillmark.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/quillmark.svg
[ -x "$program" ] || fail "no executable at bin/quillmark"
[ -f "$entry" ] || fail "no desktop entry at share/applications/quillmark.desktop"
[ -f "$icon" ] || fail "no icon at share/icons/hicolor/scalable/apps/quillmark.svg"

# Hints count too: a clean entry shows once, in the right menu.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry: $report"
[ -z "$report" ] || fail "desktop-file-validate has remarks: $report"

key() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
[ "$(key Type)" = Application ] || fail "the entry is not an application"
# The entry starts the installed program by name and names the installed icon.
exec_name=$(key Exec | awk '{print $1}')
[ "$exec_name" = "$(basename "$program")" ] || fail "Exec=$exec_name is not the installed program"
[ "$(key Icon)" = "$(basename "$icon" .svg)" ] || fail "Icon=$(key Icon) is not the installed icon"
# The icon is an SVG document a renderer can read.
grep -q '<svg' "$icon" || fail "the icon is not an SVG document"
echo "installed bin/quillmark, a valid desktop entry and the hicolor icon"
