#!/usr/bin/env bash
# Starts Tarnwick in the user's data folder ($TARNWICK_DATA, default ~/.local/share/Tarnwick).
#   ./run.sh [dev]                the desktop program when a display is there, else how to use tarnwick-cli
#   ./run.sh [--cli] COMMAND ...  tarnwick-cli with that command
set -euo pipefail
HERE="$(cd "$(dirname "$0")" && pwd)"
BUILD_DIR="${TW_BUILD_DIR:-$HERE/build}"
DATA="${TARNWICK_DATA:-$HOME/.local/share/Tarnwick}"
mkdir -p "$DATA"
cd "$DATA"
if [ "$#" -eq 0 ] || [ "$1" = "dev" ]; then
  if [ -x "$BUILD_DIR/app/tarnwick" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    TW_BUILD_DIR="$BUILD_DIR" bash "$HERE/scripts/install-desktop.sh" || true
    echo "Starting the Tarnwick desktop program (data in $DATA)."
    # Qt WebEngine's sandbox cannot run as root.
    if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
    exec "$BUILD_DIR/app/tarnwick" "$@"
  fi
  if [ -x "$BUILD_DIR/app/tarnwick" ]; then
    echo "No display found, so the desktop program cannot start here."
  else
    echo "The desktop program is not built (Qt 6 was not found)."
  fi
  echo "Use tarnwick-cli instead: ./run.sh COMMAND [ARGS] (or bash scripts/run-main.sh COMMAND),"
  echo "for example ./run.sh autoscan. Its commands:"
  echo
  set -- --help
fi
[ "${1:-}" = "--cli" ] && shift
if [ "$#" -eq 0 ]; then set -- --help; fi
exec "$BUILD_DIR/app/tarnwick-cli" "$@"
