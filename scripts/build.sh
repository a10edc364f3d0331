#!/usr/bin/env bash
# Configures and builds into build/ (or $1); extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
bash scripts/configure.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGET_WERROR="$werror" "$@"
cmake --build "$dir" -j "$(nproc)"
