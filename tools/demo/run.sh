#!/usr/bin/env bash
# `make run`: starts drosmel under Wine on a demo drive of its own.
#
# The demo keeps a Wine state apart from the tests' (build/demo/wine), so
# its settings file survives test runs, and a drive folder that stays
# (build/demo/drive). The drive holds \lum, \lum\log and the stand-in sibling
# programs in \bin beside drosmel.exe, where the program search finds them.
# With a desktop (DISPLAY set) the window opens there; without one it runs on
# a private Xvfb, and a screenshot is saved and taken again after each job.
# However the demo ends (its Exit button, Ctrl-C, `make stop`), its Xvfb and
# wineserver end with it, drosmel before Xvfb, and it says so.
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
# The first time, prepare.sh makes the build's Wine template (wineboot, about
# a minute) and the demo's own prefix; later it starts Wine in seconds.
echo "preparing Wine for the demo ($WINE_STATE) ..."
bash "$here/../wine/prepare.sh" "$BUILD_DIR"
export DISPLAY=$(wine_display)
demo="$BUILD_DIR/demo/drive"
mkdir -p "$demo/lum/log"

cat <<INFO
drosmel runs on a Wine drive mapped to $demo
  watch directory  $demo/lum/start          (drop *.job files here)
  done / error     $demo/lum/start/done  and  .../error
  activity log     $demo/lum/log/drosmel.log
  settings file    $WINEPREFIX/drive_c/windows/drosmel.ini
  started programs $demo/standin-calls.txt  (what the stand-ins were started with)
Try:  printf '[Alarm]\\r\\nAlarmKey=7001\\r\\nMsg=Hello\\r\\n' > $demo/lum/start/first.job
A job dropped from Linux is seen within the watch time-out (2 s by default).
Stop with Exit in its window, Ctrl-C or make stop.
INFO

# However it ends, the demo says what ended it and what it ended: the
# state's wineserver, and drosmel with it, first, then its Xvfb.
watcher=""
runner=""
how="drosmel has ended (its Exit, or make stop)"
finish() {
  if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; fi
  local ended
  ended=$(bash "$here/../wine/stop.sh" "$BUILD_DIR" --state 2>/dev/null || true)
  if [ -n "$runner" ]; then wait "$runner" 2>/dev/null || true; fi
  echo "make run: $how; ${ended:-nothing of the demo was left running}"
}
trap finish EXIT
trap 'how="Ctrl-C"; exit 0' INT
trap 'how="stopped by a signal"; exit 0' TERM

if [ $headless -eq 1 ]; then
  # The picture is taken anew a moment after each job the demo sees (the
  # log grows), and whenever $request is made.
  shot="$BUILD_DIR/demo/screenshot.png"
  request="$BUILD_DIR/demo/screenshot.request"
  log="$demo/lum/log/drosmel.log"
  take() { python3 "$here/../screenshot.py" "$DISPLAY" "$shot" 2>/dev/null; }
  demo_pid=$$
  (
    sleep 6
    take && echo "No desktop here: drosmel runs on Xvfb $DISPLAY; screenshot: $shot (taken again after each job;" &&
      echo "  touch $request for one now)"
    seen=$(stat -c %s "$log" 2>/dev/null || echo 0)
    while kill -0 "$demo_pid" 2>/dev/null; do
      sleep 1
      now=$(stat -c %s "$log" 2>/dev/null || echo 0)
      if [ "$now" != "$seen" ] || [ -e "$request" ]; then
        seen=$now
        rm -f "$request"
        sleep 1.5   # the list is drawn a moment after its rows
        take || true
      fi
    done
  ) &
  watcher=$!
fi
echo "starting drosmel ..."
# drosmel runs in a session of its own, which a Ctrl-C in the terminal does
# not reach: this script alone gets it, and ends drosmel before Xvfb. The
# script waits for it with wait, which a signal interrupts.
export BUILD_DIR WINE_STATE
DRIVE_FOLDER=$demo setsid bash -c '. "$0" && run_on_fresh_drive demo "$1"' "$here/../wine/common.sh" \
  "$BUILD_DIR/ui/drosmel.exe" &
runner=$!
wait "$runner" || true
runner=""
