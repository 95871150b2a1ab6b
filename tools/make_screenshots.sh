#!/usr/bin/env bash
# Saves the README's pictures of drosmel's windows: builds, runs the
# end-to-end dialogs and DPI tests (the real drosmel.exe under Wine on Xvfb)
# with their window captures going to a folder of the build, and turns each
# capture into a PNG in docs/: main-window.png, settings-dialog.png,
# about-dialog.png, main-window-144dpi.png and main-window-192dpi.png; and
# from the row journal's suite, a standby showing the rows of a worker in a
# second Wine prefix: standby-window.png.
# Usage: tools/make_screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cd "$root"
BUILD_DIR=${1:-build}
make build BUILD_DIR="$BUILD_DIR"
# Without Wine's own fonts "MS Sans Serif" falls back to a wider font and
# the dialogs' labels are clipped in the pictures.
[ -f /usr/share/wine/fonts/sserife.fon ] ||
  echo "warning: Wine's fonts (package fonts-wine) are missing; labels will look clipped" >&2
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
# The captures go to a folder of the build, which the test runner maps to a
# drive letter of the test's own, so the test never writes through Z:.
shots="$BUILD_DIR/screenshots/bmp"
rm -rf "$shots"
mkdir -p "$shots"
(cd "$BUILD_DIR" && DROSMEL_SCREENSHOT_HOST_DIR="$shots" ctest --output-on-failure -R '^e2e_(dialogs|dpi)_test(\.[0-9]+)?$')
(cd "$BUILD_DIR" && DROSMEL_SCREENSHOT_HOST_DIR="$shots" GTEST_FILTER='*.PictureOf*' \
  ctest --output-on-failure -R '^e2e_row_journal_test(\.[0-9]+)?$')

mkdir -p "$root/docs"
for name in main-window settings-dialog about-dialog main-window-144dpi main-window-192dpi standby-window; do
  python3 "$here/bmp_to_png.py" "$shots/$name.bmp" "$root/docs/$name.png"
  echo "docs/$name.png"
done
