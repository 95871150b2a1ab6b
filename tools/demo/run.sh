#!/usr/bin/env bash
# `make run`: starts drosmel under Wine on a demo drive of its own.
#
# The demo keeps a Wine prefix apart from the tests' (build/demo/wine), so
# its settings file survives test runs. The drive holds \lum, \lum\log and
# the stand-in sibling programs in \bin beside drosmel.exe, where the
# program search finds them. With a desktop (DISPLAY set) the window opens
# there; without one it runs on a private Xvfb and a screenshot is saved.
# Usage: run.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
export WINE_STATE="$BUILD_DIR/demo/wine"
. "$here/../wine/common.sh"

headless=1
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  export DROSMEL_DISPLAY=$DISPLAY
  headless=0
fi
bash "$here/../wine/prepare.sh" "$BUILD_DIR"
export DISPLAY=$(wine_display)

demo="$BUILD_DIR/demo/drive"
mkdir -p "$demo/lum/log"
populate_drive "$demo" "$BUILD_DIR/tools/standins" "$here/../standins"
cp "$BUILD_DIR/ui/drosmel.exe" "$demo/bin/"

# Reuse the demo's drive letter while it still points at the demo folder.
letter=""
for link in "$WINEPREFIX"/dosdevices/?:; do
  [ -L "$link" ] && [ "$(readlink "$link")" = "$demo" ] && letter=$(basename "$link" :)
done
[ -n "$letter" ] || letter=$(map_free_drive "$demo")
export WINEPATH="$letter:\\bin"
export STANDIN_RECORD="$letter:\\standin-calls.txt"

cat <<INFO
drosmel runs on Wine drive $letter: = $demo
  watch directory  $demo/lum/start          (drop *.job files here)
  done / error     $demo/lum/start/done  and  .../error
  activity log     $demo/lum/log/drosmel.log
  settings file    $WINEPREFIX/drive_c/windows/drosmel.ini
  started programs $demo/standin-calls.txt  (what the stand-ins were started with)
Try:  printf '[Alarm]\\r\\nAlarmKey=7001\\r\\nMsg=Hello\\r\\n' > $demo/lum/start/first.job
A job dropped from Linux is seen within the watch time-out (2 s by default).
INFO

cd "$demo"
"$WINE" "$BUILD_DIR/tools/runin.exe" "$letter:\\" "$letter:\\bin\\drosmel.exe" </dev/null &
pid=$!
if [ $headless -eq 1 ]; then
  shot="$BUILD_DIR/demo/screenshot.png"
  (sleep 6 && python3 "$here/../screenshot.py" "$DISPLAY" "$shot" 2>/dev/null &&
     echo "No desktop here: drosmel runs on Xvfb $DISPLAY; screenshot: $shot") &
fi
echo "Stop with Ctrl-C (or close its window)."
trap 'kill $pid 2>/dev/null; "$WINESERVER" -k 2>/dev/null || true; bash "$here/../wine/stop.sh" "$BUILD_DIR" >/dev/null 2>&1 || true' INT TERM
wait $pid || true
