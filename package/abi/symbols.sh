#!/usr/bin/env bash
# symbols.sh LIBRARY [LIST [--update]]: the symbols of namespace kes that
# LIBRARY exports, demangled, one a line and sorted. With LIST, compares
# them to it and fails, naming each difference, when LIBRARY exports one
# that LIST lacks or lacks one that LIST has; --update writes LIST instead.
# README.md in this folder says when a difference is allowed.
set -euo pipefail
library=$1
list=${2:-}

exported() {
  # Entities of kes by their mangled names: functions and objects, the
  # const and volatile members, type information and names, virtual
  # tables, thunks, guard variables and what is local to a function of kes
  # (its statics, the types of its lambdas). The standard library's templates
  # that the libraries instantiate for their own types are not theirs.
  nm -D --defined-only --format=posix "$library" | awk '{ print $1 }' |
    grep -E '^_Z(T[VISTH]|GV|Thn?[0-9]+_|Tvn?[0-9]+_n?[0-9]+_)?Z*N[KVrRO]*3kes' |
    c++filt | LC_ALL=C sort -u
}

if [ -z "$list" ]; then
  exported
  exit 0
fi
if [ "${3:-}" = "--update" ]; then
  {
    echo "# The symbols of namespace kes that $(basename "$list" .symbols) exports,"
    echo "# Release build, $(${CXX:-c++} --version | head -n 1). See README.md."
    exported
  } >"$list"
  echo "$list: $(grep -vc '^#' "$list") symbols"
  exit 0
fi
now=$(mktemp)
trap 'rm -f "$now"' EXIT
exported >"$now"
if diff <(grep -v '^#' "$list") "$now" >/dev/null; then
  echo "$(basename "$library"): the $(wc -l <"$now") exported symbols are the list's"
  exit 0
fi
echo "$(basename "$library") does not export what $list lists:"
diff <(grep -v '^#' "$list") "$now" | sed -n 's/^> /  exported, not listed: /p; s/^< /  listed, not exported: /p'
echo "An intended change of the interface: see $(dirname "$list")/README.md"
exit 1
