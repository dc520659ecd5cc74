#!/usr/bin/env bash
# check.sh DIR: checks the Debian packages that `cpack -G DEB` made in DIR as
# the archive would: their fields (dpkg-deb -f), where their files are,
# stripped binaries with the debug information in the -dbgsym packages, no
# error from lintian, and then the unpacked packages as an installed tree
# (package/check-tree.sh). Run from the source tree.
set -euo pipefail
dir=$(cd "$1" && pwd)
fail() { echo "deb/check: $*" >&2; exit 1; }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

deb() {
  local found
  found=$(find "$dir" -maxdepth 1 -name "$1_*.$2" | head -n 1)
  [ -n "$found" ] || fail "no package $1 in $dir"
  echo "$found"
}
field() { dpkg-deb -f "$1" "$2"; }
# The package names of a relation field, one a line.
names() { field "$1" "$2" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | sed '/^$/d'; }

core=$(deb libkestrel-core1 deb)
dev=$(deb libkestrel-dev deb)
app=$(deb kestrel deb)
doc=$(deb kestrel-doc deb)
widgets=$(find "$dir" -maxdepth 1 -name 'libkestrel-widgets1_*.deb' | head -n 1)
debs=("$core" "$dev" "$app" "$doc")
[ -n "$widgets" ] && debs+=("$widgets")
version=$(field "$core" Version)

for p in "${debs[@]}"; do
  name=$(field "$p" Package)
  grep -qE '^[^<]+ <[^@>]+@[^>]+>$' <<<"$(field "$p" Maintainer)" || fail "$name: Maintainer $(field "$p" Maintainer)"
  [ "$(field "$p" Description | wc -l)" -ge 3 ] || fail "$name: no long description"
  grep -q "usr/share/doc/$name/changelog.Debian.gz$" <<<"$(dpkg-deb -c "$p")" || fail "$name: no changelog"
  grep -q "usr/share/doc/$name/copyright$" <<<"$(dpkg-deb -c "$p")" || fail "$name: no copyright"
  dupes=$( (names "$p" Depends; names "$p" Recommends) | sort | uniq -d)
  [ -z "$dupes" ] || fail "$name names $dupes more than once"
  echo "-- $name $version: Depends: $(field "$p" Depends)"
done

# The core alone: no Qt, libpq recommended; the libraries in the multiarch
# folder; the development package on what its headers need.
if grep -i qt <<<"$(names "$core" Depends)"; then fail "libkestrel-core1 depends on Qt"; fi
grep -qx libpq5 <<<"$(names "$core" Recommends)" || fail "libkestrel-core1 does not recommend libpq5"
grep -qE "usr/lib/$multiarch/libkestrel_core.so.1( ->|$)" <<<"$(dpkg-deb -c "$core")" || fail "core not in usr/lib/$multiarch"
grep -qx libkestrel-core1 <<<"$(names "$dev" Depends)" || fail "libkestrel-dev without libkestrel-core1"
grep -qx libkestrel-core1 <<<"$(names "$app" Depends)" || fail "kestrel without libkestrel-core1"
if [ -n "$widgets" ]; then
  grep -qE "usr/lib/$multiarch/libkestrel_widgets.so.1( ->|$)" <<<"$(dpkg-deb -c "$widgets")" ||
    fail "widgets not in usr/lib/$multiarch"
  grep -qx libkestrel-core1 <<<"$(names "$widgets" Depends)" || fail "libkestrel-widgets1 without the core"
  grep -qx libkestrel-widgets1 <<<"$(names "$dev" Depends)" || fail "libkestrel-dev without libkestrel-widgets1"
  grep -qx libkestrel-widgets1 <<<"$(names "$app" Depends)" || fail "kestrel without libkestrel-widgets1"
fi
grep -q "usr/share/doc/kestrel-doc/html/index.html$" <<<"$(dpkg-deb -c "$doc")" || fail "kestrel-doc without index.html"

# Every binary stripped, its debug information in the -dbgsym package under
# its build id.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for p in "${debs[@]}"; do dpkg-deb -x "$p" "$root"; done
debug=$(mktemp -d -p "$root")
for ddeb in "$dir"/*-dbgsym_*.ddeb; do dpkg-deb -x "$ddeb" "$debug"; done
binaries=0
while IFS= read -r -d '' elf; do
  grep -q ELF <<<"$(file -b "$elf")" || continue
  binaries=$((binaries + 1))
  grep -q ', stripped' <<<"$(file -b "$elf")" || fail "${elf#"$root"/} is not stripped"
  id=$(readelf -n "$elf" | sed -n 's/.*Build ID: //p')
  [ -s "$debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
    fail "no debug information for ${elf#"$root"/} (build id $id)"
done < <(find "$root/usr/bin" "$root/usr/lib" -type f -print0)
echo "-- $binaries binaries stripped, their debug information in the -dbgsym packages"

lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "${debs[@]}" "$dir"/*-dbgsym_*.ddeb
echo "-- lintian: no error"

"$(dirname "$0")/../check-tree.sh" "$root/usr" "$root/usr/share/kestrel/kestrel-sample.db"
