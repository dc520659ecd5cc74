#!/usr/bin/env bash
# Screenshots of the desktop application walked end to end by real input,
# one picture of the whole screen per step, into FOLDER:
#
#   tools/screenshots.sh FOLDER [BUILD_DIR]
#
# BUILD_DIR (default: build) is a configured build with BUILD_TESTING on;
# the window tests are built there if they are not yet. The walk runs on a
# virtual X server of its own (tests/gui/UnderX.sh), so no desktop is needed
# and none is disturbed.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: tools/screenshots.sh FOLDER [BUILD_DIR]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$(realpath -m -- "$1")
build=$(realpath -m -- "${2:-$root/build}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "tools/screenshots.sh: $build is not a configured build folder" >&2
  exit 1
fi
cmake --build "$build" --target kes_gui_tests -j "${JOBS:-4}" >/dev/null
mkdir -p -- "$folder"
KES_SCREENSHOTS="$folder" "$root/tests/gui/UnderX.sh" \
  "$build/tests/gui/kes_gui_tests" --gtest_filter='DesktopWalk.*' >/dev/null
ls -1 -- "$folder"
