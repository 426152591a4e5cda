#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR CONSUMER_SOURCE_DIR
# Installs BUILD_DIR into a scratch prefix, then builds the consumer program
# against the installed tree twice, with find_package(zr6050ext) and with
# pkg-config, and runs both and the installed command line.
set -euo pipefail
build=$1
consumer=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zr6050ext-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/zr6050ext/zr6050ext.h include/zr6050ext/link/zrapi.h \
         include/zr6050ext/emulator/control/zremu_control.h lib/libzr6050ext.so lib/libzr6050emu.so \
         lib/cmake/zr6050ext/zr6050extConfig.cmake lib/pkgconfig/zr6050ext.pc; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# Only the control interface of the virtual tester is installed.
[ ! -e "$prefix/include/zr6050ext/emulator/control/script_queue.h" ] || { echo "internal header installed"; exit 1; }

cmake -S "$consumer" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
"$scratch/cmake-build/consumer" | grep -q "ZR6050Ext:"

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046 # pkg-config prints separate words
# As the README writes it: the .pc file's rpath finds the libraries.
cc -std=c11 "$consumer/consumer.c" $(pkg-config --cflags --libs zr6050ext) -o "$scratch/pc-consumer"
"$scratch/pc-consumer" | grep -q "ZR6050Ext:"
# Versioned shared objects: the program records libzr6050ext.so.1.
for lib in zr6050ext zr6050emu; do
  objdump -p "$prefix/lib/lib$lib.so" | grep -q "SONAME *lib$lib.so.1$" || { echo "lib$lib.so: no SONAME lib$lib.so.1"; exit 1; }
done
objdump -p "$scratch/pc-consumer" | grep -q "NEEDED *libzr6050ext.so.1$" || { echo "consumer needs no libzr6050ext.so.1"; exit 1; }

if [ -x "$prefix/bin/zr6050ext" ]; then
  "$prefix/bin/zr6050ext" version | grep -q "ZR6050Ext:"
fi
echo "installed tree: find_package and pkg-config builds run"
