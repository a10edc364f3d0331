#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in the project's own Wine prefix (made on first
# use). Used by ctest for the Windows build and by the tests that run vget.exe.
set -euo pipefail
export WINEPREFIX=${VGET_WINEPREFIX:-${HOME:-/root}/.cache/vget-wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No browser or .NET runtime: nothing to install, and no dialog asking for them.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}
unset DISPLAY WAYLAND_DISPLAY
if [[ ! -f $WINEPREFIX/.vget-ready ]]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/.vget-ready ]]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
      touch "$WINEPREFIX/.vget-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
