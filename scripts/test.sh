#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build-test -DVGET_TESTS=ON
ctest --test-dir build-test --output-on-failure --timeout 600 -j "$(nproc)"
