#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [default|sanitize|windows|windows-i686]
#   windows: cross-builds the DLLs and the test programs with MinGW-w64 and
#   runs them under Wine, headless, in a throw-away Wine prefix.
#   windows-i686: the same for 32-bit Windows. The export tables are always
#   checked; the test programs run only where a 32-bit Wine starts (a kernel
#   without 32-bit executable support, or no wine32 package, cannot start it),
#   and are otherwise skipped with one line saying why.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
case "$preset" in
  windows) scripts/setup.sh windows; loader=/usr/lib/wine/wine64 ;;
  windows-i686) scripts/setup.sh windows; loader=/usr/lib/wine/wine ;;
  # The command line's and the Python package's tests run under pytest.
  *) scripts/setup.sh python ;;
esac
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

if [ "$preset" = windows ] || [ "$preset" = windows-i686 ]; then
  if [ "$preset" = windows-i686 ]; then
    # Directly, not through CTest: CTest asks every test program for its
    # tests first, which needs the 32-bit Wine.
    objdump=i686-w64-mingw32-objdump
    /usr/bin/python3 tests/exports/check_exports.py --header include/zr6050ext/zr6050ext.h \
      --library "build/$preset/bin/zr6050ext.dll" --tool objdump "$objdump"
    /usr/bin/python3 tests/exports/check_exports.py --virtual-tester \
      --library "build/$preset/bin/zr6050emu.dll" --tool objdump "$objdump"
  fi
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
  started=0
  if [ -x "$loader" ]; then
    (/usr/lib/wine/wineserver -p; timeout 300 cmake/wine-run.sh "$loader" wineboot -i) </dev/null >/dev/null 2>&1 &&
      started=1
  fi
  if [ "$preset" = windows-i686 ]; then
    if [ "$started" = 1 ]; then
      started=0
      timeout 120 cmake/wine-run.sh "$loader" "build/$preset/bin/test_frame.exe" --gtest_list_tests \
        </dev/null >/dev/null 2>&1 && started=1
    fi
    if [ "$started" = 0 ]; then
      echo "windows-i686: test programs built, not run: no 32-bit Wine starts here ($loader missing or refused by the kernel)"
      exit 0
    fi
    ctest --preset "$preset"
    exit 0
  fi
fi
ctest --preset "$preset"
