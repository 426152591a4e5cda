#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [default|sanitize|windows]
#   windows: cross-builds the DLLs and the test programs with MinGW-w64 and
#   runs them under Wine, headless, in a throw-away Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
if [ "$preset" = windows ]; then
  scripts/setup.sh windows
else
  # The command line's and the Python package's tests run under pytest.
  scripts/setup.sh python
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

if [ "$preset" = windows ]; then
  # One prefix and one Wine server for the whole run: started here, a server
  # per test program would cost seconds each and can leave CTest waiting on
  # the server's exit. No Mono or Gecko: nothing here needs them.
  WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/zr6050-wine.XXXXXX")"
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
  stop_wine() {
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  }
  trap stop_wine EXIT
  (/usr/lib/wine/wineserver -p; cmake/wine-run.sh /usr/lib/wine/wine64 wineboot -i) </dev/null >/dev/null 2>&1
fi
ctest --preset "$preset"
