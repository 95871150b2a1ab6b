# Shared by the Wine scripts: where the build-local prefix, display and
# drives live, and how Wine is called. Source it with BUILD_DIR set.
: "${BUILD_DIR:?BUILD_DIR must name the build tree}"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
# WINE_STATE may be set to keep a second prefix (the demo's) apart from the tests'.
WINE_STATE="${WINE_STATE:-$BUILD_DIR/wine}"
export WINEPREFIX="$WINE_STATE/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -x /usr/lib/wine/wine64 ]; then WINE=/usr/lib/wine/wine64; else WINE=wine; fi
if [ -x /usr/lib/wine/wineserver64 ]; then WINESERVER=/usr/lib/wine/wineserver64; else WINESERVER=wineserver; fi

# The Xvfb display that every Wine process of this build uses, so windows
# never appear on a user's own screen and work without one.
wine_display() { cat "$WINE_STATE/display" 2>/dev/null; }

# Maps a free drive letter to DIR; prints the letter. ln -s fails when the
# letter is taken, which makes the choice safe between parallel tests.
map_free_drive() {
  local dir=$1 l
  for l in m n o p q r s t u v w x y k l j i h g f e; do
    # -n: a letter already mapped to a folder is taken, not a place to link into.
    if ln -sn "$dir" "$WINEPREFIX/dosdevices/$l:" 2>/dev/null; then
      echo "$l"
      return 0
    fi
  done
  echo "no free drive letter in $WINEPREFIX/dosdevices" >&2
  return 1
}

# Fills a fresh drive folder: the stand-in programs in \bin (beside the
# program that is started there, so the program search finds them before
# the prefix's own notepad) and the PHP batch file in \kb_web\bin.
populate_drive() {
  local dir=$1 standins=$2 scripts=$3
  mkdir -p "$dir/bin" "$dir/kb_web/bin"
  cp "$standins"/qro.exe "$standins"/lumque.exe "$standins"/notepad.exe "$standins"/record-batch.exe "$dir/bin/"
  cp "$scripts"/kbarun.cmd "$dir/bin/"
  cp "$scripts"/kbphp.bat "$dir/kb_web/bin/"
  cp "$standins"/record-batch.exe "$dir/kb_web/bin/"
}
