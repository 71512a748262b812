#!/usr/bin/env bash
# Starts Tarnwick in the user's data folder ($TARNWICK_DATA, default ~/.local/share/Tarnwick).
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD_DIR="${TW_BUILD_DIR:-$HERE/build}"
DATA="${TARNWICK_DATA:-$HOME/.local/share/Tarnwick}"
mkdir -p "$DATA"
cd "$DATA"
if [ -x "$BUILD_DIR/app/tarnwick" ] && [ "${1:-}" != "--cli" ]; then
  exec "$BUILD_DIR/app/tarnwick" "$@"
fi
[ "${1:-}" = "--cli" ] && shift
if [ "$#" -eq 0 ]; then set -- --help; fi
exec "$BUILD_DIR/app/tarnwick-cli" "$@"
