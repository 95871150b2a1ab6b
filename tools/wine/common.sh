# Shared by the Wine scripts: where the build's Wine states live, how Wine is
# called, and the one way a Windows program of this build is run: on a fresh
# drive of its own. Source it with BUILD_DIR set.
#
# A Wine state is a folder with a prefix, an Xvfb display and a wineserver of
# its own. Its prefix is a copy of the build's template prefix, made once, so
# a state is ready in seconds and states run side by side: each test
# program, the bench, the demo and the release check has its own, and their
# settings files, registries, windows and screens never meet.
: "${BUILD_DIR:?BUILD_DIR must name the build tree}"
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
WINE_TEMPLATE="$BUILD_DIR/wine/template"
# WINE_STATE names the state to use; the build's default one otherwise.
WINE_STATE="${WINE_STATE:-$BUILD_DIR/wine}"
export WINEPREFIX="$WINE_STATE/prefix"
# Wine's own messages are off unless the caller names channels.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -x /usr/lib/wine/wine64 ]; then WINE=/usr/lib/wine/wine64; else WINE=wine; fi
if [ -x /usr/lib/wine/wineserver64 ]; then WINESERVER=/usr/lib/wine/wineserver64; else WINESERVER=wineserver; fi
WINE_TOOLS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The Xvfb display of the state, so windows never appear on a user's own
# screen and work without one.
wine_display() { cat "$WINE_STATE/display" 2>/dev/null; }

# What the build's Wine states are doing now, in a few words: the template
# being made, the test programs whose states run, the release check's
# current test; "working" when none of these.
describe_running() {
  local says=() names=() state name out
  [ -d "$WINE_TEMPLATE.new" ] && says+=("making the build's Wine template (once, about a minute)")
  for state in "$BUILD_DIR"/run/*/; do
    # A failed test's state is kept, stopped: it has no Xvfb.
    kill -0 "$(cat "$state/xvfb.pid" 2>/dev/null)" 2>/dev/null || continue
    name=$(basename "$state")
    names+=("${name%.*}")
  done
  [ ${#names[@]} -gt 0 ] && says+=("running ${names[*]}")
  for out in "$BUILD_DIR"/drives/dist.*.out; do
    [ -f "$out" ] || continue
    name=$(grep -a '^\[ RUN      \] ' "$out" | tail -n 1 | cut -c 14-)
    says+=("checking the release${name:+: $name}")
  done
  [ ${#says[@]} -gt 0 ] || says=("working")
  local IFS=";"
  echo "${says[*]}" | sed 's/;/; /g'
}

# Maps a free drive letter of the state's prefix to DIR, LETTER first when
# given; prints the letter. ln -s fails when the letter is taken, which makes
# the choice safe between programs of one state.
map_free_drive() {
  local dir=$1 l
  for l in ${2:-} m n o p q r s t u v w x y k l j i h g f e; do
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
  cp "$standins"/qro.exe "$standins"/lumque.exe "$standins"/notepad.exe "$dir/bin/"
  cp "$scripts"/kbarun.cmd "$dir/bin/"
  cp "$scripts"/kbphp.bat "$dir/kb_web/bin/"
}

# Copies the template prefix to the state's prefix: the system files, which
# nothing writes, as hard links; what Wine writes in place (the registry, the
# ini files, the users' folders) as files of their own.
copy_template() {
  local target=$WINEPREFIX
  rm -rf "$target"
  mkdir -p "$(dirname "$target")"
  cp -al "$WINE_TEMPLATE" "$target"
  local f
  for f in "$target"/*.reg "$target"/drive_c/windows/*.ini; do
    [ -f "$f" ] && cp --remove-destination "$WINE_TEMPLATE/${f#"$target"/}" "$f"
  done
  rm -rf "$target/drive_c/users" && cp -a "$WINE_TEMPLATE/drive_c/users" "$target/drive_c/users"
}

# run_on_fresh_drive NAME PROGRAM [ARGS...]: runs the Windows program PROGRAM
# in the state (prepared beforehand with prepare.sh) on a drive letter of its
# own, mapped to a fresh folder $BUILD_DIR/drives/NAME.XXXXXX that holds the
# stand-ins and, in \bin, PROGRAM and drosmel.exe (DROSMEL_PROGRAM, or the
# 64-bit build); the current directory is the drive's root, never Z:. The
# program's output goes to a file and is shown when it ends: a program that
# outlives it would hold a pipe open, and its reader would wait for ever.
# FRESH_DRIVE_SETUP, when set, is a command run with the drive folder as its
# argument before the program starts; DRIVE_FOLDER, when set, is the folder
# to use instead of a fresh one (the demo's, which stays). The function's
# own names begin with fresh_, so that a setup command sees its caller's
# names. Returns the
# program's exit code; a fresh folder is removed when that is 0 and kept for
# a look otherwise, which it says.
run_on_fresh_drive() {
  local fresh_name=$1 fresh_program=$2
  shift 2
  export DISPLAY=$(wine_display)
  mkdir -p "$BUILD_DIR/drives"
  local fresh_drive fresh_letter fresh_rc fresh_drosmel
  if [ -n "${DRIVE_FOLDER:-}" ]; then
    fresh_drive=$DRIVE_FOLDER
    mkdir -p "$fresh_drive"
  else
    fresh_drive=$(mktemp -d "$BUILD_DIR/drives/$fresh_name.XXXXXX")
  fi
  fresh_letter=$(map_free_drive "$fresh_drive") || return 1
  populate_drive "$fresh_drive" "$BUILD_DIR/tools/standins" "$WINE_TOOLS/../standins"
  cp "$fresh_program" "$fresh_drive/bin/"
  fresh_drosmel="${DROSMEL_PROGRAM:-$BUILD_DIR/ui/drosmel.exe}"
  if [ -n "${DROSMEL_PROGRAM:-}" ] && [ ! -f "$fresh_drosmel" ]; then
    echo "run_on_fresh_drive: $fresh_drosmel is missing" >&2
    rm -f "$WINEPREFIX/dosdevices/$fresh_letter:"
    return 1
  fi
  if [ -f "$fresh_drosmel" ] && [ "$(basename "$fresh_program")" != drosmel.exe ]; then
    cp "$fresh_drosmel" "$fresh_drive/bin/drosmel.exe"
  fi
  if [ -n "${FRESH_DRIVE_SETUP:-}" ]; then $FRESH_DRIVE_SETUP "$fresh_drive"; fi
  run_on_drive "$fresh_drive" "$fresh_letter" "\\bin\\$(basename "$fresh_program")" "$@" >"$fresh_drive.out" 2>&1
  fresh_rc=$?
  cat "$fresh_drive.out"
  rm -f "$fresh_drive.out" "$WINEPREFIX/dosdevices/$fresh_letter:"
  if [ -z "${DRIVE_FOLDER:-}" ]; then
    if [ $fresh_rc -eq 0 ]; then rm -rf "$fresh_drive"; else echo "kept for a look: its drive $fresh_drive"; fi
  fi
  return $fresh_rc
}

# run_on_drive DIR LETTER PROGRAM [ARGS...]: runs the Windows program
# PROGRAM, a path from the root of the drive LETTER (mapped to DIR in the
# state), with that root as its current directory and the drive's \bin
# first on its path; its standard input is empty. The program and what it
# starts learn where they are: the drive's host folder, the stand-ins'
# record on the drive, the build and the state, the script that runs a
# peer of it in a second state (peer.sh), the one that signals a Wine
# process on the host (signal.sh), and the one that runs a program with
# Wine's debug channels written to a file (traced.sh).
run_on_drive() {
  local dir=$1 letter=$2 program=$3
  shift 3
  (
    export DISPLAY=$(wine_display)
    export DROSMEL_TEST_DRIVE_HOST="$dir"
    export WINEPATH="$letter:\\bin"
    export STANDIN_RECORD="$letter:\\standin-calls.txt"
    export DROSMEL_PEER_SCRIPT="$WINE_TOOLS/peer.sh"
    export DROSMEL_TRACED_SCRIPT="$WINE_TOOLS/traced.sh"
    export DROSMEL_SIGNAL_SCRIPT="$WINE_TOOLS/signal.sh"
    export BUILD_DIR WINE_STATE
    cd "$dir"
    "$WINE" "$BUILD_DIR/tools/runin.exe" "$letter:\\" "$letter:$program" "$@" </dev/null
  )
}
