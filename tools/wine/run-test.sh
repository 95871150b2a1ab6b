#!/usr/bin/env bash
# Runs one Windows test program the way ctest needs it: in a Wine state of
# its own (a prefix copied from the build's template, an Xvfb and a
# wineserver of its own, so test programs run side by side), on a drive
# letter of its own mapped to a fresh folder, with the current directory at
# that drive's root (never on Z:, the host's root), the stand-in programs
# beside it. The state and the drive are removed when the test passes, and
# kept for a look when it fails, which it says.
# Usage: run-test.sh BUILD_DIR STANDIN_DIR SCRIPT_DIR EXE [ARGS...]
#   STANDIN_DIR and SCRIPT_DIR are the build's and the source's stand-ins;
#   DROSMEL_PROGRAM names the drosmel.exe to drive (the 32-bit build), and
#   DROSMEL_SMALL_DRIVE=1 asks for a small tmpfs drive (root only).
set -uo pipefail
BUILD_DIR=$1 EXE=$4
shift 4
name=$(basename "$EXE" .exe)${GTEST_SHARD_INDEX:+.shard$GTEST_SHARD_INDEX}${DROSMEL_PROGRAM:+.other}
export BUILD_DIR
. "$(dirname "$0")/common.sh"
mkdir -p "$BUILD_DIR/run"
export WINE_STATE=$(mktemp -d "$BUILD_DIR/run/$name.XXXXXX")
export WINEPREFIX="$WINE_STATE/prefix"

small_dir="" small_letter="" shots_letter=""
cleanup() {
  [ -n "$shots_letter" ] && rm -f "$WINEPREFIX/dosdevices/$shots_letter:"
  if [ -n "$small_dir" ]; then
    [ -n "$small_letter" ] && rm -f "$WINEPREFIX/dosdevices/$small_letter:"
    umount "$small_dir" 2>/dev/null
    rmdir "$small_dir" 2>/dev/null
  fi
  WINE_STATE=$WINE_STATE bash "$(dirname "$0")/stop.sh" "$BUILD_DIR" --state >/dev/null
}
trap cleanup EXIT

"$(dirname "$0")/prepare.sh" "$BUILD_DIR" || exit 1

# A test that asks for it gets a second drive that is a small tmpfs, to be
# filled on purpose; only root can mount one.
if [ "${DROSMEL_SMALL_DRIVE:-}" = 1 ] && [ "$(id -u)" -eq 0 ]; then
  small_dir="$WINE_STATE/small"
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

# Window captures for the README's pictures go to the host folder
# DROSMEL_SCREENSHOT_HOST_DIR (tools/make_screenshots.sh), through a drive
# letter of their own; Wine then draws the windows' frames and captions
# itself, as Xvfb has no window manager to draw them.
if [ -n "${DROSMEL_SCREENSHOT_HOST_DIR:-}" ]; then
  shots_letter=$(map_free_drive "$DROSMEL_SCREENSHOT_HOST_DIR") || exit 1
  export DROSMEL_SCREENSHOT_DIR="$shots_letter:"
  DISPLAY=$(wine_display) "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi

run_on_fresh_drive "$name" "$EXE" "$@"
rc=$?
trap - EXIT
cleanup
if [ $rc -eq 0 ]; then
  rm -rf "$WINE_STATE"
else
  echo "kept for a look: its Wine state $WINE_STATE (the prefix, with the Xvfb and wineserver logs)"
fi
exit $rc
