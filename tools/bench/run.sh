#!/usr/bin/env bash
# `make bench`: runs the benchmark program under the build's Wine prefix and
# Xvfb, on a drive letter of its own mapped to a fresh folder: drosmel.exe,
# the stand-ins and bench.exe in \bin; a second drosmel.exe in \guibin
# beside a GUI qro.exe that is slow to reach its message loop.
# Usage: run.sh BUILD_DIR
set -uo pipefail
BUILD_DIR=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../wine/common.sh"
bash "$here/../wine/prepare.sh" "$BUILD_DIR" || exit 1
export DISPLAY=$(wine_display)

mkdir -p "$BUILD_DIR/drives"
drive_dir=$(mktemp -d "$BUILD_DIR/drives/bench.XXXXXX")
letter=$(map_free_drive "$drive_dir") || exit 1
trap 'rm -f "$WINEPREFIX/dosdevices/$letter:"' EXIT
populate_drive "$drive_dir" "$BUILD_DIR/tools/standins" "$here/../standins"
cp "$BUILD_DIR/ui/drosmel.exe" "$BUILD_DIR/tools/bench/bench.exe" "$drive_dir/bin/"
mkdir -p "$drive_dir/guibin"
cp "$BUILD_DIR/ui/drosmel.exe" "$drive_dir/guibin/"
cp "$BUILD_DIR/tools/bench/slow_gui.exe" "$drive_dir/guibin/qro.exe"
cp "$BUILD_DIR/tools/bench/slow_gui.exe" "$drive_dir/guibin/notepad.exe"
export WINEPATH="$letter:\\bin"
export STANDIN_RECORD="$letter:\\standin-calls.txt"
export SLOW_GUI_MS=3000

cd "$drive_dir"
"$WINE" "$BUILD_DIR/tools/runin.exe" "$letter:\\" "$letter:\\bin\\bench.exe" "$@" </dev/null
rc=$?
[ $rc -eq 0 ] && rm -rf "$drive_dir"
exit $rc
