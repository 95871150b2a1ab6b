#!/usr/bin/env bash
# `make bench`: runs the benchmark program under Wine, in a state of its own
# and on a fresh drive: drosmel.exe as shipped, the stand-ins and bench.exe
# in \bin, with drosmel-unread.exe, a standby that reads no rows; a second
# drosmel.exe in \guibin beside a GUI qro.exe that is slow to reach its
# message loop; the test builds in \nojournal and \nohealth.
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

# The test builds for the measures of what a part costs, each without it:
# the same sources in a tree of their own, configured once with the option
# that leaves the part out, built as the bench begins, stripped as the
# program is, to $BUILD_DIR/bench/drosmel-NAME.exe.
# Usage: test_build NAME OPTION WHAT
test_build() {
  local name=$1 option=$2 what=$3 tree="$BUILD_DIR/$1"
  if [ ! -f "$tree/CMakeCache.txt" ]; then
    cmake -S "$here/../.." -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo "-D$option=ON" >"$BUILD_DIR/bench/$name-configure.log" 2>&1 ||
      { cat "$BUILD_DIR/bench/$name-configure.log"; return 1; }
  fi
  echo "bench: building the test build without $what ..." >&2
  cmake --build "$tree" -j "$(nproc)" --target drosmel >"$BUILD_DIR/bench/$name-build.log" 2>&1 ||
    { cat "$BUILD_DIR/bench/$name-build.log"; return 1; }
  x86_64-w64-mingw32-objcopy --strip-all "$tree/ui/drosmel.exe" "$BUILD_DIR/bench/drosmel-$name.exe"
}
test_build nojournal DROSMEL_WITHOUT_JOURNAL "the journal" || exit 1
test_build nohealth DROSMEL_WITHOUT_HEALTH_FILE "the health file" || exit 1

gui_folder() {
  mkdir -p "$1/guibin"
  for name in nojournal nohealth; do
    mkdir -p "$1/$name"
    cp "$BUILD_DIR/bench/drosmel-$name.exe" "$1/$name/drosmel.exe"
  done
  cp "$DROSMEL_PROGRAM" "$1/guibin/"
  cp "$BUILD_DIR/tools/bench/slow_gui.exe" "$1/guibin/qro.exe"
  cp "$BUILD_DIR/tools/bench/slow_gui.exe" "$1/guibin/notepad.exe"
  # The standby that reads no rows, stripped as the other.
  x86_64-w64-mingw32-objcopy --strip-all "$BUILD_DIR/tools/bench/drosmel_unread.exe" "$1/bin/drosmel-unread.exe"
}
export SLOW_GUI_MS=3000
FRESH_DRIVE_SETUP=gui_folder run_on_fresh_drive bench "$BUILD_DIR/tools/bench/bench.exe" "$@"
