#!/usr/bin/env bash
# Ends what prepare.sh started for this build: the wineserver (and with it
# every Wine process of the prefix) and the Xvfb display.
BUILD_DIR=$1
. "$(dirname "$0")/common.sh"
"$WINESERVER" -k 2>/dev/null || true
# Its processes are gone before their display goes.
timeout 20 "$WINESERVER" -w 2>/dev/null || true
pid=$(cat "$WINE_STATE/xvfb.pid" 2>/dev/null || true)
[ -n "$pid" ] && kill "$pid" 2>/dev/null || true
rm -f "$WINE_STATE/xvfb.pid" "$WINE_STATE/display"
exit 0
