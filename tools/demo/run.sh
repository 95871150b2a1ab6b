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

# However the demo ends (its Exit button, Ctrl-C, `make stop`), its Xvfb and
# wineserver end with it.
pid="" watcher=""
finish() {
  if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; fi
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  bash "$here/../wine/stop.sh" "$BUILD_DIR" >/dev/null 2>&1 || true
}
trap finish EXIT
trap 'exit 0' INT TERM

cd "$demo"
"$WINE" "$BUILD_DIR/tools/runin.exe" "$letter:\\" "$letter:\\bin\\drosmel.exe" </dev/null &
pid=$!
if [ $headless -eq 1 ]; then
  # The picture is taken anew a moment after each job the demo sees (the
  # log grows), and whenever $request is made.
  shot="$BUILD_DIR/demo/screenshot.png"
  request="$BUILD_DIR/demo/screenshot.request"
  log="$demo/lum/log/drosmel.log"
  take() { python3 "$here/../screenshot.py" "$DISPLAY" "$shot" 2>/dev/null; }
  (
    sleep 6
    take && echo "No desktop here: drosmel runs on Xvfb $DISPLAY; screenshot: $shot (taken again after each job;"
    echo "  touch $request for one now)"
    seen=$(stat -c %s "$log" 2>/dev/null || echo 0)
    while kill -0 "$pid" 2>/dev/null; do
      sleep 1
      now=$(stat -c %s "$log" 2>/dev/null || echo 0)
      if [ "$now" != "$seen" ] || [ -e "$request" ]; then
        seen=$now
        rm -f "$request"
        sleep 1.5   # the list is drawn a moment after its rows
        take
      fi
    done
  ) &
  watcher=$!
fi
echo "Stop with Exit in its window, Ctrl-C or make stop."
wait $pid || true
