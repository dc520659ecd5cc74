#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs kestrel on its
# bundled sample database. Arguments go to kestrel.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh -DBUILD_TESTING=OFF >/dev/null
exec build/apps/kestrel/kestrel "$@"
