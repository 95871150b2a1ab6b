#!/usr/bin/env bash
# Runs one Windows test executable the way ctest needs it: in the build's
# Wine prefix, on a drive letter of its own mapped to a fresh folder, with
# the current directory at that drive's root (never on Z:, the host's root),
# the stand-in programs beside it, and the build's Xvfb display.
# Usage: run-test.sh BUILD_DIR STANDIN_DIR SCRIPT_DIR EXE [ARGS...]
set -uo pipefail
BUILD_DIR=$1 STANDINS=$2 SCRIPTS=$3 EXE=$4
shift 4
. "$(dirname "$0")/common.sh"
"$(dirname "$0")/prepare.sh" "$BUILD_DIR" || exit 1
export DISPLAY=$(wine_display)

mkdir -p "$BUILD_DIR/drives"
drive_dir=$(mktemp -d "$BUILD_DIR/drives/$(basename "$EXE" .exe).XXXXXX")
letter=$(map_free_drive "$drive_dir") || exit 1
small_dir="" small_letter=""
cleanup() {
  rm -f "$WINEPREFIX/dosdevices/$letter:"
  if [ -n "$small_dir" ]; then
    [ -n "$small_letter" ] && rm -f "$WINEPREFIX/dosdevices/$small_letter:"
    umount "$small_dir" 2>/dev/null
    rmdir "$small_dir" 2>/dev/null
  fi
}
trap cleanup EXIT
# A test that asks for it (DROSMEL_SMALL_DRIVE=1) gets a second drive that is
# a small tmpfs, to be filled on purpose; only root can mount one.
if [ "${DROSMEL_SMALL_DRIVE:-}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  small_dir="$drive_dir.small"
  mkdir -p "$small_dir"
  if mount -t tmpfs -o size=256k,mode=0777 tmpfs "$small_dir" 2>/dev/null &&
     small_letter=$(map_free_drive "$small_dir"); then
    export DROSMEL_TEST_SMALL_DRIVE="$small_letter:"
  else
    export DROSMEL_TEST_SMALL_DRIVE_MISSING="no tmpfs could be mounted here"
  fi
else
  export DROSMEL_TEST_SMALL_DRIVE_MISSING="a small drive needs root to mount its tmpfs"
fi
populate_drive "$drive_dir" "$STANDINS" "$SCRIPTS"
cp "$EXE" "$drive_dir/bin/"
# The real program beside it, for tests that drive it from outside: the
# 64-bit one, or the one DROSMEL_PROGRAM names (the 32-bit build).
program="${DROSMEL_PROGRAM:-$BUILD_DIR/ui/drosmel.exe}"
if [ -n "${DROSMEL_PROGRAM:-}" ] && [ ! -f "$program" ]; then
  echo "run-test: $program is missing" >&2
  exit 1
fi
[ -f "$program" ] && cp "$program" "$drive_dir/bin/drosmel.exe"
# The host-side folder of the drive, for tests that look at it from outside.
export DROSMEL_TEST_DRIVE_HOST="$drive_dir"
export WINEPATH="$letter:\\bin"
export STANDIN_RECORD="$letter:\\standin-calls.txt"

cd "$drive_dir"
# The output goes to a file, shown when the test ends: every program the
# test starts inherits the test's output, and one that outlives it (a child
# whose start was cut short when a test killed its parent hangs under Wine)
# would hold ctest's pipe open, and ctest would wait for it for ever.
output="$drive_dir.out"
"$WINE" "$BUILD_DIR/tools/runin.exe" "$letter:\\" "$letter:\\bin\\$(basename "$EXE")" "$@" </dev/null >"$output" 2>&1
rc=$?
cat "$output"
rm -f "$output"
[ $rc -eq 0 ] && rm -rf "$drive_dir"
exit $rc
