#!/usr/bin/env bash
# check-tree.sh PREFIX SAMPLE_DB: checks an installed package as a host and
# a distribution meet it, whether installed with `cmake --install` or
# unpacked from the Debian packages (PREFIX is then ROOT/usr): the SONAMEs,
# no RUNPATH, a core without Qt, exports without internals, one version
# everywhere, every header compiling with -I PREFIX/include alone, the
# example hosts built against it with find_package and with pkg-config, and
# kestrel's window commands from its window module.
# Run from the source tree; the windows' parts only when they are there.
set -euo pipefail
prefix=$(cd "$1" && pwd)
sample=$2
fail() { echo "check-tree: $*" >&2; exit 1; }

core=$(find "$prefix/lib" -name 'libkestrel_core.so.*.*.*' | head -n 1)
[ -n "$core" ] || fail "no libkestrel_core.so.X.Y.Z under $prefix/lib"
libdir=$(dirname "$core")
widgets=$(find "$libdir" -name 'libkestrel_widgets.so.*.*.*' | head -n 1)
echo "-- libraries in ${libdir#"$prefix"/}"

# SONAMEs, and the names they are found by.
soname() { readelf -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }
[ "$(soname "$core")" = libkestrel_core.so.1 ] || fail "core SONAME $(soname "$core")"
[ -e "$libdir/libkestrel_core.so.1" ] || fail "no libkestrel_core.so.1"
if [ -n "$widgets" ]; then
  [ "$(soname "$widgets")" = libkestrel_widgets.so.1 ] || fail "widgets SONAME $(soname "$widgets")"
  [ -e "$libdir/libkestrel_widgets.so.1" ] || fail "no libkestrel_widgets.so.1"
fi

# No installed binary carries a search path of its own.
while IFS= read -r -d '' elf; do
  if readelf -d "$elf" 2>/dev/null | grep -E '\((RPATH|RUNPATH)\)'; then
    fail "${elf#"$prefix"/} has a RUNPATH"
  fi
done < <(find "$prefix/bin" "$libdir" -type f \( -name 'kestrel*' -o -name '*.so*' \) -print0)

# The core needs no windowing system, and loads libpq when it connects.
if readelf -d "$core" | grep -iE 'NEEDED.*(qt|libpq|libX|libGL)'; then
  fail "the core links a windowing system or libpq"
fi

# Nothing of detail, internal/ or an anonymous namespace is exported.
for lib in "$core" $widgets; do
  n=$(package/abi/symbols.sh "$lib" | wc -l)
  if package/abi/symbols.sh "$lib" | grep -E 'detail::|internal::|anonymous namespace'; then
    fail "$(basename "$lib") exports internals"
  fi
  echo "-- $(basename "$lib"): $n symbols of kes exported, none internal"
done

# One version: the header, the loaded library (kestrel --version prints
# it), pkg-config and the CMake package.
header=$(sed -n 's/^#define KESTREL_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/kestrel/Version.h")
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc=$(pkg-config --modversion kestrel-core)
cmake_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' "$libdir/cmake/Kestrel/KestrelConfigVersion.cmake")
program=$(LD_LIBRARY_PATH="$libdir" "$prefix/bin/kestrel" --version)
[ "$pc" = "$header" ] && [ "$cmake_version" = "$header" ] && [ "$program" = "kestrel $header" ] ||
  fail "versions differ: Version.h $header, pkg-config $pc, CMake $cmake_version, '$program'"
echo "-- version $header everywhere"

# Each installed header compiles on its own with the package's include
# folder alone (and the flags its pkg-config file gives).
pcs=kestrel-core
[ -n "$widgets" ] && pcs="kestrel-core kestrel-widgets"
flags="-std=c++20 -fsyntax-only -I$prefix/include $(pkg-config --cflags $pcs)"
for dir in $(pkg-config --cflags-only-I $pcs | tr ' ' '\n' | sed -n 's/^-I//p'); do
  case "$(realpath -m "$dir")" in
    "$prefix/include") ;;
    "$prefix"/*) fail "pkg-config puts $dir on the include path" ;;
  esac
done
headers=$(cd "$prefix/include" && find kestrel -name '*.h' | wc -l)
(cd "$prefix/include" && find kestrel -name '*.h' -print0) |
  xargs -0 -P "$(nproc)" -I{} sh -c "echo '#include <{}>' | g++ $flags -x c++ -" ||
  fail "a header does not compile on its own"
echo "-- $headers headers compile with -I$prefix/include"

# The example hosts, with find_package and with pkg-config.
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
examples=console
[ -n "$widgets" ] && examples="console widgets"
for ex in $examples; do
  cmake -S "examples/$ex" -B "$build/$ex" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-}" >/dev/null
  cmake --build "$build/$ex" -j 2 >/dev/null
  if grep -q -- "-I$prefix/include/kestrel" "$build/$ex/CMakeFiles/"*.dir/flags.make; then
    fail "Kestrel:: targets put include/kestrel on the path"
  fi
done
"$build/console/kestrel-console-example" "$sample" readings amount
g++ -std=c++20 examples/console/main.cpp -o "$build/console-pkg-config" \
  $(pkg-config --cflags --libs kestrel-core) -Wl,-rpath,"$libdir"
"$build/console-pkg-config" "$sample" readings amount >/dev/null
if [ -n "$widgets" ]; then
  # Its window waits for a user; that it loads and starts is what is checked.
  status=0
  QT_QPA_PLATFORM=offscreen "$build/widgets/kestrel-widgets-example" 2>"$build/usage" || status=$?
  [ "$status" -eq 2 ] && grep -q '^usage: kestrel-widgets-example' "$build/usage" ||
    fail "the window example does not start (exit $status): $(cat "$build/usage")"
fi
echo "-- the examples build and run against $prefix"

# kestrel runs a window command in its own process, from the window module
# in its private library folder, and a summary loads no windowing system.
if [ -n "$widgets" ]; then
  module="$libdir/kestrel/kestrel-windows.so"
  [ -f "$module" ] || fail "no window module ${module#"$prefix"/}"
  out=$(LD_LIBRARY_PATH="$libdir" QT_QPA_PLATFORM=offscreen LD_DEBUG=files \
    "$prefix/bin/kestrel" window summary --db "$sample" --field amount --png "$build/summary.png" \
    2>"$build/loaded") || fail "kestrel window summary failed: $(grep -v '^ *[0-9]*:' "$build/loaded")"
  [ "$out" = "$build/summary.png" ] && [ -s "$build/summary.png" ] || fail "no summary picture"
  grep -q "file=$module .*generating link map" "$build/loaded" || fail "kestrel did not load $module"
  if grep -q 'file=.*kestrel-desktop' "$build/loaded"; then fail "kestrel started kestrel-desktop"; fi
  LD_LIBRARY_PATH="$libdir" LD_DEBUG=files "$prefix/bin/kestrel" summary --db "$sample" \
    --field amount >/dev/null 2>"$build/loaded"
  if grep -E 'file=.*(libQt6|kestrel-windows)' "$build/loaded"; then
    fail "kestrel summary loads the windows"
  fi
  echo "-- kestrel runs its window commands from ${module#"$prefix"/}"
fi
