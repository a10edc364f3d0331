#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program at its prompt in the caller's
# working directory (where it keeps m3u8/ and mp4/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" build -DVGET_TESTS=OFF >/dev/null
exec "$root/build/app/vget"
