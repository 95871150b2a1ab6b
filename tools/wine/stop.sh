#!/usr/bin/env bash
# Ends what prepare.sh started: the wineserver (and with it every Wine
# process of the prefix) and the Xvfb display, of one state (--state, the
# one WINE_STATE names) or of every state of the build: the tests', the
# bench's, the demo's and the release check's. A peer state inside one
# (peer.sh) ends first.
# Usage: stop.sh BUILD_DIR [--state]
BUILD_DIR=$1
. "$(dirname "$0")/common.sh"

stop_state() {
  local state=$1
  [ -d "$state/peer" ] && stop_state "$state/peer"
  [ -d "$state/prefix" ] && WINEPREFIX="$state/prefix" "$WINESERVER" -k 2>/dev/null
  # Its processes are gone before their display goes.
  [ -d "$state/prefix" ] && WINEPREFIX="$state/prefix" timeout 20 "$WINESERVER" -w 2>/dev/null
  local pid
  pid=$(cat "$state/xvfb.pid" 2>/dev/null || true)
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -f "$state/xvfb.pid" "$state/display"
}

if [ "${2:-}" = --state ]; then
  stop_state "$WINE_STATE"
  exit 0
fi
for state in "$BUILD_DIR"/wine "$BUILD_DIR"/run/* "$BUILD_DIR"/bench/wine "$BUILD_DIR"/demo/wine "$BUILD_DIR"/dist/wine \
  "$BUILD_DIR"/screenshots/wine; do
  [ -d "$state" ] && stop_state "$state"
done
exit 0
