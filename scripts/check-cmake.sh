#!/bin/sh
# Stops with a message when the installed CMake is older than the 3.25 that
# the build and its presets need (Ubuntu 22.04, for one, has 3.22).
version=$(cmake --version 2>/dev/null | sed -n 's/^cmake version \([0-9][0-9]*\.[0-9][0-9]*\).*/\1/p')
major=${version%%.*}
minor=${version#*.}
if [ -z "$version" ] || [ "$major" -lt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -lt 25 ]; }; then
  echo "centro: CMake 3.25 or newer is needed, and this machine has ${version:-none}; install a newer CMake (Debian 12 and Ubuntu 24.04 have one)" >&2
  exit 1
fi
