#!/usr/bin/env bash
# Installs, builds and starts Tarnwick in the user's data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec ./run.sh "$@"
