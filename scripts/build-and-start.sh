#!/usr/bin/env bash
# Builds centro in build/ and starts it: the README's first command.
#
# On a Debian or Ubuntu machine it first installs what building the tool
# needs and the machine lacks: CMake, make and g++ (no g++ when CXX names
# the compiler to use). The tests are not built. Everything this script
# and the build print goes to standard error, so standard output carries the
# tool's alone, and standard input reaches the tool untouched:
#   printf '1\nno\nno\n5\n\n' | scripts/build-and-start.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check-processor.sh
packages=(cmake make)
[ -n "${CXX:-}" ] || packages+=(g++)
scripts/require-packages.sh "building centro" "${packages[@]}"
scripts/check-cmake.sh

configure() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "$@" >&2
}
# A configuration left by an earlier run, for another compiler or with flags
# that cannot build the tool, is discarded and made afresh before giving up.
if [ -e build/CMakeCache.txt ]; then
  if ! configure >/dev/null 2>&1; then
    echo "centro: the configuration in build/ does not work now; configuring afresh" >&2
    configure --fresh || { echo "centro: the build cannot be configured (see above)" >&2; exit 1; }
  fi
else
  configure || { echo "centro: the build cannot be configured (see above)" >&2; exit 1; }
fi

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
cmake --build build --target centro -j "$jobs" >&2 ||
  { echo "centro: the build failed (see above)" >&2; exit 1; }
exec build/centro
