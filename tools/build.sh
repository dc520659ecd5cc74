#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build), showing the build as
# it goes. Extra arguments go to the CMake configure step. The build runs
# CMAKE_BUILD_PARALLEL_LEVEL jobs when that is set, else one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
