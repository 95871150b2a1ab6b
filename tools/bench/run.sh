#!/usr/bin/env bash
# `make bench`: runs the benchmark program under Wine, in a state of its own
# and on a fresh drive: drosmel.exe as shipped, the stand-ins and bench.exe
# in \bin, with drosmel-unread.exe, a standby that reads no rows; a second
# drosmel.exe in \guibin beside a GUI qro.exe that is slow to reach its
# message loop.
# Usage: run.sh BUILD_DIR [BENCH_ARGS...]
set -uo pipefail
BUILD_DIR=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
export BUILD_DIR
export WINE_STATE="$(cd "$BUILD_DIR" && pwd)/bench/wine"
. "$here/../wine/common.sh"
bash "$here/../wine/prepare.sh" "$BUILD_DIR" || exit 1
trap 'bash "$here/../wine/stop.sh" "$BUILD_DIR" --state' EXIT

# The bench runs drosmel.exe as it ships, stripped of its debug information:
# Wine reads an image section into private memory when its place in the file
# is not page-aligned, so the build's own program would count some of its
# debug sections in its private bytes, by chance of its layout.
export DROSMEL_PROGRAM="$(cd "$BUILD_DIR" && pwd)/bench/drosmel.exe"
mkdir -p "$BUILD_DIR/bench"
x86_64-w64-mingw32-objcopy --strip-all "$BUILD_DIR/ui/drosmel.exe" "$DROSMEL_PROGRAM" || exit 1

# The test build without the journal of the job in hand, for the measure of
# what the journal costs: the same sources in a tree of their own, configured
# once, built as the bench begins, stripped as the program is.
nojournal="$BUILD_DIR/nojournal"
if [ ! -f "$nojournal/CMakeCache.txt" ]; then
  cmake -S "$here/../.." -B "$nojournal" -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROSMEL_WITHOUT_JOURNAL=ON >"$BUILD_DIR/bench/nojournal-configure.log" 2>&1 ||
    { cat "$BUILD_DIR/bench/nojournal-configure.log"; exit 1; }
fi
echo "bench: building the test build without the journal ..." >&2
cmake --build "$nojournal" -j "$(nproc)" --target drosmel >"$BUILD_DIR/bench/nojournal-build.log" 2>&1 ||
  { cat "$BUILD_DIR/bench/nojournal-build.log"; exit 1; }
x86_64-w64-mingw32-objcopy --strip-all "$nojournal/ui/drosmel.exe" "$BUILD_DIR/bench/drosmel-nojournal.exe" || exit 1

gui_folder() {
  mkdir -p "$1/guibin" "$1/nojournal"
  cp "$BUILD_DIR/bench/drosmel-nojournal.exe" "$1/nojournal/drosmel.exe"
  cp "$DROSMEL_PROGRAM" "$1/guibin/"
  cp "$BUILD_DIR/tools/bench/slow_gui.exe" "$1/guibin/qro.exe"
  cp "$BUILD_DIR/tools/bench/slow_gui.exe" "$1/guibin/notepad.exe"
  # The standby that reads no rows, stripped as the other.
  x86_64-w64-mingw32-objcopy --strip-all "$BUILD_DIR/tools/bench/drosmel_unread.exe" "$1/bin/drosmel-unread.exe"
}
export SLOW_GUI_MS=3000
FRESH_DRIVE_SETUP=gui_folder run_on_fresh_drive bench "$BUILD_DIR/tools/bench/bench.exe" "$@"
