#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program at its prompt.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DVGET_TESTS=OFF >/dev/null
exec ./build/app/vget
