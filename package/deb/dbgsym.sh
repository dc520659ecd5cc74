#!/usr/bin/env bash
# dbgsym.sh PACKAGE.ddeb...: completes the debug symbol packages that cpack
# makes as the archive's are: their md5sums list the files by their paths in
# the package (cpack writes its own staging paths), and their documentation
# folder is the one of the package whose binaries they belong to, which they
# depend on (a symbolic link, as debhelper makes it).
set -euo pipefail
for ddeb in "$@"; do
  root=$(mktemp -d)
  chmod 755 "$root"
  dpkg-deb -R "$ddeb" "$root"
  package=$(dpkg-deb -f "$ddeb" Package)
  mkdir -p "$root/usr/share/doc"
  ln -sfn "${package%-dbgsym}" "$root/usr/share/doc/$package"
  (cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
     xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  dpkg-deb --build --root-owner-group "$root" "$ddeb" >/dev/null
  rm -rf "$root"
done
