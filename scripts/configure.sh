#!/usr/bin/env bash
# Configures a build directory with Ninja, which schedules the compiles of every target together;
# a directory configured before with another generator is made anew (cmake refuses to switch).
#   bash scripts/configure.sh DIR CMAKE-ARGS...
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cache=$dir/CMakeCache.txt
if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
  rm -rf "$dir"
fi
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
