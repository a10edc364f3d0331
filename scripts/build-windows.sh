#!/usr/bin/env bash
# Cross-builds the Windows program, build-windows/vget.exe (statically linked: it needs no DLL
# beyond Windows' own), with Debian's MinGW-w64 and libraries built from Debian's sources.
# With --tests (first) it also builds the Windows unit tests (run them with
# `ctest --test-dir build-windows`, under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-windows.sh
deps=$(bash scripts/windows-deps.sh)
tests=OFF
if [[ ${1:-} == --tests ]]; then
  tests=ON
  shift
fi
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
# The libraries' locations are found again each time: a change to windows-deps.sh puts them in
# a new cache directory, and the old one's paths must not stay in the build's cache.
# Further arguments go to cmake's configure step.
bash scripts/configure.sh build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -UCURL_DIR -Ure2_DIR -UGTest_DIR -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_BUILD_TYPE=Release -DVGET_WERROR="$werror" \
  -DVGET_TESTS="$tests" -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh" "$@"
cmake --build build-windows -j "$(nproc)"
