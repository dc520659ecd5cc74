#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libsqlite3-dev libgtest-dev libgmock-dev
          libbenchmark-dev fonts-liberation fonts-dejavu-core libpq-dev postgresql
          clang libclang-rt-14-dev)  # clang and its libFuzzer for the fuzz targets
missing=()
packages+=(xvfb xauth)  # a virtual X server for the test of the desktop window
packages+=(libxcb1-dev)  # the X events a window waits for before its first paint
packages+=(openbox)     # a window manager on it, for the windows' tests under one
packages+=(xdotool x11-apps)  # real clicks and keys from outside a host, and xwd
packages+=(dpkg-dev)    # dpkg-shlibdeps, for the dependencies of the Debian packages
packages+=(lintian file)  # the Debian packages checked as the archive checks them
packages+=(clang-format)  # the formatting check of tools/format.sh
packages+=(tmux)        # a real terminal for the tests of plots drawn in it
packages+=(doxygen)     # the HTML reference of the public headers
packages+=(ccache)      # CI's builds share the objects they have in common
packages+=(python3)     # the include check of tests/layers
packages+=(chromium poppler-utils)  # the report's HTML in a real browser, the PDF's text
packages+=(datamash libpng-dev)  # libpng writes the pictures; what the CSV benchmark measures kestrel against
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >&2
