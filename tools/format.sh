#!/usr/bin/env bash
# Formats the C and C++ sources with the repository's .clang-format. With
# --check it changes nothing and fails, naming the places, when a file is
# not formatted (as CI runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  exec clang-format --dry-run --Werror "${files[@]}"
fi
clang-format -i "${files[@]}"
