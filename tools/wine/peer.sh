#!/usr/bin/env bash
# Runs a peer of a Windows program of this build: its drive seen from a
# second Wine state, as a second machine sees a share. The peer state (a
# prefix copied from the template, an Xvfb and a wineserver of its own) is
# the caller's state's peer/, made anew for each peer and stopped with the
# caller's (stop.sh). The drive folder gets the caller's letter when that
# is free, so paths read alike on both sides, and nothing is copied onto
# it: the caller's runner filled it.
#
# The peer state ends when PROGRAM ends, when MAILBOX/stop appears, or when
# the caller's wineserver has gone (a caller that died leaves no peer
# behind); MAILBOX/ended then says that it is gone. What happens goes to
# MAILBOX/peer.log.
#
# Started by a Windows program (tests/harness/peer_drosmel.cpp). Wine hands
# a host program the caller's Windows environment (its prefix, its display,
# its Windows path as WINEPATH, its test's settings) and the caller's open
# descriptors (ctest's log, a pipe of whoever started ctest, which the
# peer's Xvfb and wineserver would hold open); the peer keeps none of them
# and begins as a machine of its own.
# Usage: peer.sh DRIVE_FOLDER LETTER MAILBOX PROGRAM [ARGS...]
#   MAILBOX is a folder of the drive, named from its root; PROGRAM is a
#   path from the drive's root.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --clean ]; then
  mailbox="$1/$3"
  mkdir -p "$mailbox"
  # 255 is the descriptor bash reads this script from; it closes that itself
  # on exec.
  for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-" 2>/dev/null; fi
  done
  exec env -i HOME="$HOME" PATH="$PATH" LANG="${LANG:-C.UTF-8}" BUILD_DIR="$BUILD_DIR" CALLER_STATE="$WINE_STATE" \
    bash "$here/peer.sh" --clean "$@" </dev/null >>"$mailbox/peer.log" 2>&1
fi
shift
drive=$1 letter=$2 mailbox="$1/$3" program=$4
shift 4
export WINE_STATE="$CALLER_STATE/peer"
. "$here/common.sh"

finish() {
  bash "$here/stop.sh" "$BUILD_DIR" --state
  [ -n "${agent:-}" ] && wait "$agent"
  echo "peer: ended"
  touch "$mailbox/ended"
}
caller_lives() { WINEPREFIX="$CALLER_STATE/prefix" "$WINESERVER" -k0 2>/dev/null; }

# The state of an earlier peer of the same caller is stopped and removed.
bash "$here/stop.sh" "$BUILD_DIR" --state
rm -rf "$WINE_STATE"
echo "peer: preparing $WINE_STATE"
if ! bash "$here/prepare.sh" "$BUILD_DIR"; then
  echo "peer: the state could not be prepared"
  finish
  exit 1
fi
if ! letter=$(map_free_drive "$drive" "$letter"); then
  finish
  exit 1
fi
echo "peer: $letter: is $drive; running $program $*"
run_on_drive "$drive" "$letter" "$program" "$@" &
agent=$!
while kill -0 "$agent" 2>/dev/null && [ ! -e "$mailbox/stop" ] && caller_lives; do
  sleep 0.2
done
finish
