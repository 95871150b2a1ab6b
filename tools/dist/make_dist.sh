#!/usr/bin/env bash
# `make dist`: the Windows release of drosmel, then its check.
#
#   BUILD_DIR/dist/drosmel-<version>-win64.zip   drosmel-<version>/ with drosmel.exe,
#                                                README.txt (CR LF) and examples/*.job
#   BUILD_DIR/dist/drosmel-<version>-setup.exe   NSIS setup: program files, Start-menu
#                                                shortcut started in the drive root, uninstaller
#
# The check: drosmel.exe imports no MinGW run-time DLL, and under Wine, on a
# prefix and drive of their own (BUILD_DIR/dist/wine), tests/dist/dist_check.cpp
# finds version <version> and the manifest in the unzipped program, runs it on
# every example job, and installs and uninstalls with the setup program.
# The version is the one of CMakeLists.txt's project().
# Usage: make_dist.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(drosmel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "make_dist: no project version in CMakeLists.txt" >&2; exit 1; }
name=drosmel-$version
out=$BUILD_DIR/dist
zip=$out/$name-win64.zip
setup=$out/$name-setup.exe

cmake --build "$BUILD_DIR" --target drosmel dist_check standins runin

# The package folder, as the zip holds it and the setup program installs it.
pkg=$out/stage/$name
rm -rf "$out/stage"
mkdir -p "$pkg/examples"
x86_64-w64-mingw32-strip --strip-debug -o "$pkg/drosmel.exe" "$BUILD_DIR/ui/drosmel.exe"
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf "$src/README.md" "$pkg/README.txt"
for job in "$src"/examples/*.job; do crlf "$job" "$pkg/examples/$(basename "$job")"; done

rm -f "$zip" "$setup"
(cd "$out/stage" && zip -q -X -r "$zip" "$name")
makensis -V2 -DVERSION="$version" -DSTAGE="$pkg" -DOUTFILE="$setup" "$src/tools/dist/drosmel.nsi"
echo "Built $zip"
echo "Built $setup"

# Statically linked: no MinGW run-time DLL (libstdc++, libgcc, libwinpthread).
imports=$(x86_64-w64-mingw32-objdump -p "$pkg/drosmel.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
if grep -qi '^lib' <<<"$imports"; then
  echo "make_dist: drosmel.exe needs run-time DLLs:" $(grep -i '^lib' <<<"$imports") >&2
  exit 1
fi

export WINE_STATE=$out/wine
. "$src/tools/wine/common.sh"
bash "$src/tools/wine/prepare.sh" "$BUILD_DIR"
export DISPLAY=$(wine_display)
drive=$(mktemp -d "$out/drive.XXXXXX")
letter=$(map_free_drive "$drive")
cleanup() {
  rm -f "$WINEPREFIX/dosdevices/$letter:"
  bash "$src/tools/wine/stop.sh" "$BUILD_DIR" >/dev/null 2>&1 || true
}
trap cleanup EXIT

populate_drive "$drive" "$BUILD_DIR/tools/standins" "$src/tools/standins"
unzip -q "$zip" -d "$drive"
cp "$setup" "$drive/"
cp "$BUILD_DIR/tests/dist_check.exe" "$drive/bin/"
export WINEPATH="$letter:\\bin"
export STANDIN_RECORD="$letter:\\standin-calls.txt"
export DIST_PACKAGE="$letter:\\$name" DIST_SETUP="$letter:\\$(basename "$setup")" DIST_VERSION=$version

cd "$drive"
if "$WINE" "$BUILD_DIR/tools/runin.exe" "$letter:\\" "$letter:\\bin\\dist_check.exe" </dev/null; then
  cd "$out" && rm -rf "$drive"
  echo "dist: the zip and the setup program are checked"
else
  echo "make_dist: the check failed; its drive is kept in $drive" >&2
  exit 1
fi
