#!/usr/bin/env bash
# Makes a Wine state ready (WINE_STATE, by default the build's): its prefix,
# copied from the build's template prefix (made once: wineboot and Wine's
# own fonts), an Xvfb display of its own and a persistent wineserver, and
# one warm-up call with its output going to a file. The first process of a
# prefix starts background services that inherit its output; were that a
# pipe (ctest), the caller would wait about 20 s for its end.
# Usage: prepare.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$1
. "$(dirname "$0")/common.sh"

# The template, once per build; copies of it are only ever made while no
# wineserver runs on it.
make_template() {
  mkdir -p "$BUILD_DIR/wine"
  exec 8>"$BUILD_DIR/wine/template.lock"
  flock 8
  # A template made before 32-bit Wine was installed cannot run 32-bit
  # programs, and no update gives it their system folder: it is made anew.
  if [ -f "$WINE_TEMPLATE/system.reg" ] && [ -x /usr/lib/wine/wine ] &&
     [ ! -e "$WINE_TEMPLATE/drive_c/windows/syswow64/kernel32.dll" ]; then
    rm -rf "$WINE_TEMPLATE"
  fi
  if [ ! -f "$WINE_TEMPLATE/system.reg" ]; then
    rm -rf "$WINE_TEMPLATE.new"
    WINEPREFIX="$WINE_TEMPLATE.new" "$WINE" wineboot -i >"$BUILD_DIR/wine/wineboot.log" 2>&1 8>&- 9>&- </dev/null
    WINEPREFIX="$WINE_TEMPLATE.new" "$WINESERVER" -w
    # Wine's own fonts (package fonts-wine) are not put into a new prefix;
    # the dialogs' "MS Sans Serif" falls back to a wider font without them.
    if [ -d /usr/share/wine/fonts ]; then
      mkdir -p "$WINE_TEMPLATE.new/drive_c/windows/Fonts"
      cp -n /usr/share/wine/fonts/* "$WINE_TEMPLATE.new/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
    mv "$WINE_TEMPLATE.new" "$WINE_TEMPLATE"
  fi
  exec 8>&-
}

mkdir -p "$WINE_STATE"
exec 9>"$WINE_STATE/prepare.lock"
flock 9
make_template
# The state's prefix is a copy of the template, made anew when the state has
# none yet or the template is newer than its copy.
if [ ! -f "$WINE_STATE/template-copy" ] || [ "$WINE_TEMPLATE/system.reg" -nt "$WINE_STATE/template-copy" ]; then
  "$WINESERVER" -k 2>/dev/null || true
  copy_template
  touch "$WINE_STATE/template-copy"
fi

# DROSMEL_DISPLAY names a display to use instead of a private Xvfb (the
# demo on a desktop).
if [ -n "${DROSMEL_DISPLAY:-}" ]; then
  echo "$DROSMEL_DISPLAY" >"$WINE_STATE/display"
  rm -f "$WINE_STATE/xvfb.pid"
fi
display=$(wine_display || true)
if [ -z "${DROSMEL_DISPLAY:-}" ] && { [ -z "$display" ] || ! kill -0 "$(cat "$WINE_STATE/xvfb.pid" 2>/dev/null)" 2>/dev/null; }; then
  # Xvfb takes a free display number itself and tells it (-displayfd), so
  # states started side by side never share one. It runs in a session of
  # its own: a Ctrl-C in the terminal would end it at once, and every Wine
  # program with it; the state ends in order, by stop.sh.
  rm -f "$WINE_STATE/display" "$WINE_STATE/display.number"
  setsid Xvfb -displayfd 7 -screen 0 1280x1024x24 -nolisten tcp 7>"$WINE_STATE/display.number" \
    >"$WINE_STATE/xvfb.log" 2>&1 9>&- </dev/null &
  echo $! >"$WINE_STATE/xvfb.pid"
  for _ in $(seq 100); do [ -s "$WINE_STATE/display.number" ] && break; sleep 0.1; done
  number=$(tr -dc 0-9 <"$WINE_STATE/display.number")
  if [ -z "$number" ]; then
    echo "prepare: Xvfb did not start (see $WINE_STATE/xvfb.log)" >&2
    exit 1
  fi
  echo ":$number" >"$WINE_STATE/display"
fi
export DISPLAY=$(wine_display)

"$WINESERVER" -p >"$WINE_STATE/wineserver.log" 2>&1 9>&- </dev/null || true  # already running
# The warm-up is tried again when Wine's first process does not come up (a
# state prepared among many at once): it failed once without a word, and
# the test then ended before it began, saying nothing.
for attempt in 1 2 3; do
  "$WINE" cmd /c exit >"$WINE_STATE/warmup.log" 2>&1 9>&- </dev/null && break
  if [ "$attempt" = 3 ]; then
    echo "prepare: Wine's first process did not start in $WINE_STATE (see its warmup.log)" >&2
    exit 1
  fi
  sleep 1
done
# The prefix's own drive letters other than C: and Z: are left alone; stale
# mappings of earlier runs whose folders are gone are removed.
for link in "$WINEPREFIX"/dosdevices/?:; do
  [ -L "$link" ] && [ ! -e "$link" ] && rm -f "$link"
done
exit 0
