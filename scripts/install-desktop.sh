#!/usr/bin/env bash
# Installs Tarnwick's desktop entry and icons for the current user (no root):
# build/share/applications and build/share/icons go under $XDG_DATA_HOME
# (default ~/.local/share). Quiet; run again after a rebuild.
set -euo pipefail
HERE="$(cd "$(dirname "$0")/.." && pwd)"
SHARE="${TW_BUILD_DIR:-$HERE/build}/share"
TARGET="${XDG_DATA_HOME:-$HOME/.local/share}"
[ -f "$SHARE/applications/tarnwick.desktop" ] || exit 0
mkdir -p "$TARGET/applications" "$TARGET/icons"
cp -f "$SHARE/applications/tarnwick.desktop" "$TARGET/applications/tarnwick.desktop"
cp -rf "$SHARE/icons/hicolor" "$TARGET/icons/"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$TARGET/applications" 2>/dev/null || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t "$TARGET/icons/hicolor" 2>/dev/null || true
fi
