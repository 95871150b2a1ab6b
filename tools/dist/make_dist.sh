#!/usr/bin/env bash
# `make dist`: the Windows release of drosmel, then its check.
#
#   BUILD_DIR/dist/drosmel-<version>-win64.zip   drosmel-<version>/ with the 64-bit drosmel.exe,
#                                                README.txt and CHANGES.txt (CR LF) and examples/*.job
#   BUILD_DIR/dist/drosmel-<version>-win32.zip   the same with the 32-bit drosmel.exe
#   BUILD_DIR/dist/drosmel-<version>-setup.exe   NSIS setup: the build that fits the Windows,
#                                                shortcuts started in the drive root, logon start
#                                                on request, drosmel.ini made when missing
#   BUILD_DIR/dist/SHA256SUMS.txt                the SHA-256 of the three
#   BUILD_DIR/dist/symbols/                      each drosmel.exe's debug information, which the
#                                                shipped, stripped program names by a debug link
#
# The check: each drosmel.exe imports no MinGW run-time DLL and nothing newer
# than Windows 7, and under Wine, on a prefix and drive of their own
# (BUILD_DIR/dist/wine), tests/dist/dist_check.cpp checks versions, the
# manifest, the texts and the sums, runs both programs on every example job,
# and installs and uninstalls with the setup program.
# The version is the one of CMakeLists.txt's project().
# Usage: make_dist.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(drosmel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "make_dist: no project version in CMakeLists.txt" >&2; exit 1; }
name=drosmel-$version
out=$BUILD_DIR/dist
build32=$BUILD_DIR/win32
setup=$out/$name-setup.exe

cmake --build "$BUILD_DIR" --target drosmel dist_check standins runin
bash "$src/tools/configure32.sh" "$BUILD_DIR"
cmake --build "$build32" --target drosmel

rm -rf "$out/stage" "$out/symbols"
rm -f "$out"/*.zip "$setup" "$out/SHA256SUMS.txt"
mkdir -p "$out/symbols"
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }

# stage ARCH TOOL_PREFIX BUILT_EXE: the package folder, as the zip holds it
# and the setup program installs it. The program is stripped of everything
# but what it runs with; its debug information is kept beside the build.
stage() {
  local arch=$1 tools=$2 exe=$3 pkg=$out/stage/$1/$name
  mkdir -p "$pkg/examples" "$out/symbols/$arch"
  "$tools-objcopy" --only-keep-debug "$exe" "$out/symbols/$arch/drosmel.exe.debug"
  "$tools-objcopy" --strip-all "$exe" "$pkg/drosmel.exe"
  (cd "$out/symbols/$arch" && "$tools-objcopy" --add-gnu-debuglink=drosmel.exe.debug "$pkg/drosmel.exe")
  crlf "$src/tools/dist/README.txt" "$pkg/README.txt"
  crlf "$src/tools/dist/CHANGES.txt" "$pkg/CHANGES.txt"
  for job in "$src"/examples/*.job; do crlf "$job" "$pkg/examples/$(basename "$job")"; done
  (cd "$out/stage/$arch" && zip -q -X -r "$out/$name-$arch.zip" "$name")
  echo "Built $out/$name-$arch.zip"

  # Statically linked: no MinGW run-time DLL (libstdc++, libgcc, libwinpthread).
  local imports
  imports=$("$tools-objdump" -p "$pkg/drosmel.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if grep -qi '^lib' <<<"$imports"; then
    echo "make_dist: $arch drosmel.exe needs run-time DLLs:" $(grep -i '^lib' <<<"$imports") >&2
    exit 1
  fi
  # Windows 7 and later: no import of an API set or a DLL of a later Windows.
  if grep -qiE '^(api-ms-|ext-ms-|shcore|dcomp|d2d1)' <<<"$imports"; then
    echo "make_dist: $arch drosmel.exe imports beyond Windows 7:" $(grep -iE '^(api-ms-|ext-ms-|shcore|dcomp|d2d1)' <<<"$imports") >&2
    exit 1
  fi
}
stage win64 x86_64-w64-mingw32 "$BUILD_DIR/ui/drosmel.exe"
stage win32 i686-w64-mingw32 "$build32/ui/drosmel.exe"

makensis -V2 -DVERSION="$version" -DSTAGE64="$out/stage/win64/$name" -DSTAGE32="$out/stage/win32/$name" \
  -DOUTFILE="$setup" "$src/tools/dist/drosmel.nsi"
echo "Built $setup"
(cd "$out" && sha256sum "$name-win64.zip" "$name-win32.zip" "$(basename "$setup")" | sed 's/$/\r/' >SHA256SUMS.txt)
echo "Built $out/SHA256SUMS.txt"

export WINE_STATE=$out/wine
. "$src/tools/wine/common.sh"
bash "$src/tools/wine/prepare.sh" "$BUILD_DIR"
trap 'bash "$src/tools/wine/stop.sh" "$BUILD_DIR" --state >/dev/null 2>&1 || true' EXIT

# The artefacts on the check's drive: the unzipped packages, the zips, the
# setup and the sums.
artefacts() {
  mkdir -p "$1/win64" "$1/win32"
  unzip -q "$out/$name-win64.zip" -d "$1/win64"
  unzip -q "$out/$name-win32.zip" -d "$1/win32"
  cp "$setup" "$out/SHA256SUMS.txt" "$out/$name-win64.zip" "$out/$name-win32.zip" "$1/"
}
export DIST_PACKAGE="\\win64\\$name" DIST_PACKAGE32="\\win32\\$name"
export DIST_SETUP="\\$(basename "$setup")" DIST_VERSION=$version DIST_NAME=$name
if FRESH_DRIVE_SETUP=artefacts run_on_fresh_drive dist "$BUILD_DIR/tests/dist_check.exe"; then
  echo "dist: the zips and the setup program are checked"
else
  echo "make_dist: the check failed; its Wine state is kept in $WINE_STATE" >&2
  exit 1
fi
