#!/usr/bin/env bash
# Installs what the tests need, builds, starts the test services and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x scripts/test-services.sh ]; then
  bash scripts/test-services.sh start
fi
cd "${TW_BUILD_DIR:-build}"
ctest --output-on-failure -j "$(nproc)" --timeout 900
