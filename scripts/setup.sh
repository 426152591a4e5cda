#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing,
# and says what it installs and why. Usage: scripts/setup.sh [GROUP...]
#   (none)   build and run the Linux libraries, tools and tests
#   python   the Python package and its tests
#   windows  cross-build the Windows DLLs and run their tests under Wine
#   fuzz     the libFuzzer targets (clang with its sanitizer runtime)
#   memcheck valgrind, for scripts/memcheck.sh and the soak under memcheck
# A package manager busy with another install is waited for (up to 10
# minutes) rather than failed on.
set -euo pipefail

declare -A why=(
  [cmake]="build system"
  [g++]="C++20 compiler"
  [make]="build tool behind CMake"
  [python3]="export-table check and the capture-file reader test"
  [libgtest-dev]="unit tests (GoogleTest)"
  [libgmock-dev]="unit tests (GoogleMock)"
  [libbenchmark-dev]="benchmarks (Google Benchmark)"
  [libfftw3-dev]="virtual tester: FFT"
  [libfec-dev]="virtual tester: Viterbi decoder"
  [libcli11-dev]="command-line front end: argument parsing"
  [nlohmann-json3-dev]="virtual tester: JSON of capture files and recordings"
  [gnuplot-nox]="command line: --plot pictures (run as a program)"
  [python3-numpy]="Python package: arrays"
  [python3-matplotlib]="Python package: plots"
  [python3-pytest]="Python package: tests"
  [python3-pip]="Python package: installation with pip"
  [python3-venv]="Python package: installation into a throw-away environment"
  [g++-mingw-w64-x86-64]="Windows x86_64 cross compiler"
  [g++-mingw-w64-i686]="Windows i686 cross compiler"
  [wine64]="running the Windows tests"
  [clang]="fuzz targets (libFuzzer)"
  [libclang-rt-14-dev]="fuzz targets: sanitizer and libFuzzer runtime"
  [valgrind]="memcheck of the tests and of the soak (leaks, invalid and uninitialised reads)"
)

pkgs=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libfec-dev
      libcli11-dev nlohmann-json3-dev gnuplot-nox)
for group in "$@"; do
  case "$group" in
    default|sanitize|release) ;;
    python) pkgs+=(python3-numpy python3-matplotlib python3-pytest python3-pip python3-venv) ;;
    windows) pkgs+=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64) ;;
    fuzz) pkgs+=(clang libclang-rt-14-dev) ;;
    memcheck) pkgs+=(valgrind) ;;
    *) echo "setup.sh: unknown group '$group' (python, windows, fuzz, memcheck)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing from Debian:"
for p in "${missing[@]}"; do printf '  %-22s %s\n' "$p" "${why[$p]}"; done
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
apt_opts=(-o DPkg::Lock::Timeout=600 -qq)
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" install -y \
  "${missing[@]}" >/dev/null
