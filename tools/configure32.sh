#!/usr/bin/env bash
# Configures the 32-bit build tree, BUILD_DIR/win32, once: the same sources
# built with the i686 MinGW-w64 toolchain, for the 32-bit release and the
# end-to-end suite on the 32-bit program.
# Usage: configure32.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$1
src=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$BUILD_DIR/win32/CMakeCache.txt" ] && exit 0
cmake -S "$src" -B "$BUILD_DIR/win32" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
