#!/usr/bin/env bash
# kestrel's CSV summary against DuckDB on one thread, by hand (not in CI):
# installs the npm package @duckdb/node-api into a folder outside the
# repository when it is not there yet, then runs kes_duckdb_compare of
# BUILD_DIR (default: build, configured with -DKES_BUILD_BENCHMARKS=ON) with
# the remaining arguments (--rows N, --pairs P, --exact-median).
#
#   bench/app/duckdb-compare.sh [BUILD_DIR] [OPTIONS]
#
# KES_DUCKDB_DIR: the folder the package goes into (default:
# ${TMPDIR:-/tmp}/kes-duckdb); KES_DUCKDB_VERSION: the version, pinned so
# that figures made on different days are of the same peer.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd -P)
build=build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  build=$1
  shift
fi
case "$build" in /*) ;; *) build="$repo/$build" ;; esac
program="$build/bench/app/kes_duckdb_compare"
if [ ! -x "$program" ]; then
  echo "no $program: build with -DKES_BUILD_BENCHMARKS=ON first" >&2
  exit 1
fi
command -v node >/dev/null && command -v npm >/dev/null || {
  echo "node and npm are needed (Debian: apt-get install nodejs npm)" >&2
  exit 1
}

dir=${KES_DUCKDB_DIR:-${TMPDIR:-/tmp}/kes-duckdb}
version=${KES_DUCKDB_VERSION:-2.0.0-r.1}
dir=$(realpath -m "$dir")
# Nothing downloaded may land in the tree, where it could be committed.
case "$dir/" in "$repo"/*)
  echo "KES_DUCKDB_DIR must be outside the repository: $dir" >&2
  exit 1
  ;;
esac
mkdir -p "$dir"
manifest="$dir/node_modules/@duckdb/node-api/package.json"
installed=$(node -p "require(process.argv[1]).version" "$manifest" 2>/dev/null || true)
if [ "$installed" != "$version" ]; then
  echo "installing @duckdb/node-api@$version into $dir" >&2
  npm install --prefix "$dir" --no-save --no-package-lock --no-audit --no-fund \
    "@duckdb/node-api@$version" >&2
fi
exec "$program" --modules "$dir/node_modules" "$@"
