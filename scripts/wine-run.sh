#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in the project's own Wine prefix (made on first
# use). Used by ctest for the Windows build and by the tests that run vget.exe.
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --start-server   keeps one Wine server running for a whole suite (each program
#                                otherwise waits seconds for Wine's services to start)
#   wine-run.sh --stop-server    ends it and every Windows process in the prefix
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
case ${1:-} in
  --start-server)
    # Fails when a server is already running for the prefix, which serves as well.
    wineserver -p || true
    # The first program after a server start waits for Wine's own services; let that be now,
    # not inside a test's time limit.
    timeout 600 wine cmd.exe /c exit 0 >/dev/null 2>&1 || true
    # A system proxy left set by a test that was killed before removing it would send every
    # program of the suite to a proxy that is gone.
    timeout 600 wine reg delete \
      'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections' \
      /v DefaultConnectionSettings /f >/dev/null 2>&1 || true
    exit 0
    ;;
  --stop-server) exec wineserver -k ;;
esac
# Listing a test program's tests happens once for all its tests, with the output captured: one
# more try there when Wine fails to start the program (see scripts/test.sh).
if [[ " $* " == *" --gtest_list_tests "* ]]; then
  listing=$(wine "$@") || listing=$(wine "$@")
  printf '%s\n' "$listing"
  exit 0
fi
exec wine "$@"
