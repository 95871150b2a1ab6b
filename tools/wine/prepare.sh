#!/usr/bin/env bash
# Makes the build-local Wine prefix ready: creates it once, starts one Xvfb
# display and a persistent wineserver, and runs one warm-up call with its
# output going to a file. The first process of a prefix starts background
# services that inherit its output; were that a pipe (ctest), the caller
# would wait about 20 s for its end.
# Usage: prepare.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$1
. "$(dirname "$0")/common.sh"
mkdir -p "$WINE_STATE"
exec 9>"$WINE_STATE/prepare.lock"
flock 9

# DROSMEL_DISPLAY names a display to use instead of a private Xvfb (the
# demo on a desktop).
if [ -n "${DROSMEL_DISPLAY:-}" ]; then
  echo "$DROSMEL_DISPLAY" >"$WINE_STATE/display"
  rm -f "$WINE_STATE/xvfb.pid"
fi
display=$(wine_display || true)
if [ -z "${DROSMEL_DISPLAY:-}" ] && { [ -z "$display" ] || ! kill -0 "$(cat "$WINE_STATE/xvfb.pid" 2>/dev/null)" 2>/dev/null; }; then
  for n in $(seq 90 189); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$WINE_STATE/xvfb.log" 2>&1 9>&- </dev/null &
    echo $! >"$WINE_STATE/xvfb.pid"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    if kill -0 "$(cat "$WINE_STATE/xvfb.pid")" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      echo ":$n" >"$WINE_STATE/display"
      break
    fi
  done
fi
export DISPLAY=$(wine_display)

# A prefix made before 32-bit Wine was installed cannot run 32-bit programs,
# and no update gives it their system folder: it is made anew.
if [ -f "$WINEPREFIX/system.reg" ] && [ -x /usr/lib/wine/wine ] &&
   [ ! -e "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot -i >"$WINE_STATE/wineboot.log" 2>&1 9>&- </dev/null
fi
# Wine's own fonts (package fonts-wine) are not put into a new prefix; the
# dialogs' "MS Sans Serif" falls back to a wider font without them.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if [ -d /usr/share/wine/fonts ] && [ ! -e "$fonts/sserife.fon" ]; then
  mkdir -p "$fonts"
  cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
fi
"$WINESERVER" -p >"$WINE_STATE/wineserver.log" 2>&1 9>&- </dev/null || true  # already running
"$WINE" cmd /c exit >"$WINE_STATE/warmup.log" 2>&1 9>&- </dev/null
# The prefix's own drive letters other than C: and Z: are left alone; stale
# mappings of earlier runs whose folders are gone are removed.
for link in "$WINEPREFIX"/dosdevices/?:; do
  [ -L "$link" ] && [ ! -e "$link" ] && rm -f "$link"
done
exit 0
