#!/usr/bin/env bash
# `cmake --install` into a private prefix, as a user installs the app: the executable, the
# desktop entry and the icon land where desktops look for them, the entry starts the installed
# executable and names the installed icon, and desktop-file-validate has nothing to say about it.
#
#   desktop-install-check.sh <build folder>
set -euo pipefail

build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

executable=$prefix/bin/orvanta
entry=$prefix/share/applications/com.pelmora.orvanta.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/com.pelmora.orvanta.svg

[ -x "$executable" ] || fail "no executable at $executable"
[ -f "$entry" ] || fail "no desktop entry at $entry"
[ -f "$icon" ] || fail "no icon at $icon"
grep -q '<svg' "$icon" || fail "the icon is not an SVG image"

# Errors, warnings and hints alike: the entry is to be clean.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"

expect_line() {
  grep -qxF -- "$1" "$entry" || fail "the entry lacks the line: $1"
}
expect_line "Type=Application"
expect_line "Name=Orvanta"
expect_line "Icon=com.pelmora.orvanta"
expect_line "Exec=\"$executable\""
expect_line "TryExec=$executable"
expect_line "Terminal=false"
grep -q '^Comment=.' "$entry" || fail "no English comment"
grep -q '^Comment\[es\]=.' "$entry" || fail "no Spanish comment"
grep -q '^Categories=.*;$' "$entry" || fail "no categories"

echo "desktop entry and icon installed under $prefix and valid"
