#!/usr/bin/env bash
# Ends what prepare.sh started: the wineserver (and with it every Wine
# process of the prefix) and the Xvfb display, of one state (--state, the
# one WINE_STATE names) or of every state of the build: the tests', the
# bench's, the demo's and the release check's. A peer state inside one
# (peer.sh) ends first. Says in one line for each state what it ended, and
# when nothing was running. After the tests (--leftovers) it looks only at
# the tests' own states, silently: a bench or a demo running beside them
# goes on.
# Usage: stop.sh BUILD_DIR [--state | --leftovers]
BUILD_DIR=$1
. "$(dirname "$0")/common.sh"

stop_state() {
  local state=$1 server="" xvfb="" pid display
  [ -d "$state/peer" ] && stop_state "$state/peer"
  # wineserver -k succeeds only when a server was running.
  if [ -d "$state/prefix" ] && WINEPREFIX="$state/prefix" "$WINESERVER" -k 2>/dev/null; then
    server="its wineserver, with every Wine process of it"
    # Its processes are gone before their display goes.
    WINEPREFIX="$state/prefix" timeout 20 "$WINESERVER" -w 2>/dev/null
  fi
  pid=$(cat "$state/xvfb.pid" 2>/dev/null || true)
  display=$(cat "$state/display" 2>/dev/null || true)
  if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then xvfb="Xvfb $display"; fi
  rm -f "$state/xvfb.pid" "$state/display"
  local what=$server
  if [ -n "$server" ] && [ -n "$xvfb" ]; then what="$server, and $xvfb"; elif [ -n "$xvfb" ]; then what=$xvfb; fi
  if [ -n "$what" ]; then echo "ended ${state#"$PWD"/}: $what"; fi
  return 0
}

if [ "${2:-}" = --state ]; then
  stop_state "$WINE_STATE"
  exit 0
fi
said=""
states=("$BUILD_DIR"/wine "$BUILD_DIR"/run/*)
if [ "${2:-}" != --leftovers ]; then
  states+=("$BUILD_DIR"/bench/wine "$BUILD_DIR"/demo/wine "$BUILD_DIR"/dist/wine "$BUILD_DIR"/screenshots/wine)
fi
for state in "${states[@]}"; do
  [ -d "$state" ] || continue
  ended=$(stop_state "$state")
  if [ -n "$ended" ]; then echo "$ended"; said=1; fi
done
[ -n "$said" ] || [ "${2:-}" = --leftovers ] || echo "nothing of ${BUILD_DIR#"$PWD"/} was running"
exit 0
