#!/usr/bin/env bash
# Makes the packages of centro: the README's package command.
#
#   make-packages.sh [deb] [zip] [web]
#
#   deb  the Debian package, build/centro_<version>_amd64.deb, from the
#        tool-only Release build in build/
#   zip  the Windows zip, build-windows/centro-<version>-windows-x86_64.zip,
#        from the MinGW-w64 cross build in build-windows/
#   web  the browser page, build-web/centro-<version>-web.zip: the page, its
#        scripts, the WebAssembly module (built in build-web/) and the
#        terminal widget's files (npm ci in web/), in one folder whose
#        index.html runs in a browser opened straight from the disk
#
# Without arguments it makes the first two. On a Debian or Ubuntu machine it first
# installs what making them needs and the machine lacks (as root; otherwise
# a message names the packages): CMake, make, g++, file and dpkg-dev for the
# Debian package (dpkg-shlibdeps gives it its dependencies), the MinGW-w64
# cross compiler for the zip, Clang's WebAssembly pieces, Node.js and npm for
# the page (node and npm from Debian only where none are installed). No test
# is built. The messages of the script
# and of the builds go to standard error; standard output gets one line for
# each package made, with its path.
set -euo pipefail
cd "$(dirname "$0")/.."

chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=(deb zip)
packages=(cmake make)
for kind in "${chosen[@]}"; do
  case $kind in
    deb) packages+=(g++ file dpkg-dev) ;;
    zip) packages+=(g++-mingw-w64-x86-64) ;;
    web)
      packages+=(clang lld llvm-14 binaryen wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32)
      command -v node >/dev/null || packages+=(nodejs)
      command -v npm >/dev/null || packages+=(npm) ;;
    *) echo "centro: no package kind is called '$kind'; the kinds are: deb zip web" >&2; exit 2 ;;
  esac
done

scripts/check-processor.sh
scripts/require-packages.sh "making the packages" $(printf '%s\n' "${packages[@]}" | sort -u)
scripts/check-cmake.sh

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

# configure FOLDER ARGUMENTS...: a configuration left by an earlier run that
# does not work now is made afresh before giving up.
configure() {
  local folder=$1
  shift
  if [ -e "$folder/CMakeCache.txt" ] &&
       cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null 2>&1; then
    return 0
  fi
  [ ! -e "$folder/CMakeCache.txt" ] ||
    echo "centro: the configuration in $folder/ does not work now; configuring afresh" >&2
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=Release --fresh "$@" >&2 ||
    { echo "centro: $folder/ cannot be configured (see above)" >&2; exit 1; }
}

# build FOLDER TARGET...
build() {
  local folder=$1
  shift
  cmake --build "$folder" -j "$jobs" --target "$@" >&2 ||
    { echo "centro: the build in $folder/ failed (see above)" >&2; exit 1; }
}

# package PRESET FOLDER SUFFIX: CPack's package, found among its files.
package() {
  local preset=$1 folder=$2 suffix=$3
  rm -f "$folder"/centro*"$suffix"
  cpack --preset "$preset" >&2 ||
    { echo "centro: CPack could not make the $preset package (see above)" >&2; exit 1; }
  local made=("$folder"/centro*"$suffix")
  [ -e "${made[0]}" ] || { echo "centro: CPack made no $suffix file in $folder/" >&2; exit 1; }
  echo "${made[0]}"
}

made=()
for kind in "${chosen[@]}"; do
  case $kind in
    deb)
      echo "centro: making the Debian package in build/" >&2
      configure build
      build build centro centro_debian_files
      made+=("the Debian package: $(package release build .deb)") ;;
    zip)
      echo "centro: making the Windows zip in build-windows/" >&2
      configure build-windows --toolchain cmake/mingw-w64-x86_64.cmake
      build build-windows centro centro_windows_texts
      made+=("the Windows zip: $(package windows build-windows .zip)") ;;
    web)
      echo "centro: making the browser page in build-web/" >&2
      configure build-web --toolchain cmake/wasm32-wasi.cmake -DBUILD_TESTING=OFF
      build build-web centro
      (cd web && npm ci --no-audit --no-fund >&2) ||
        { echo "centro: npm ci in web/ failed (see above)" >&2; exit 1; }
      version=$(sed -n 's/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)
      name=centro-$version-web
      rm -rf "build-web/$name" "build-web/$name.zip"
      node web/assemble.mjs build-web/centro.wasm "build-web/$name" >/dev/null ||
        { echo "centro: the page could not be assembled (see above)" >&2; exit 1; }
      (cd build-web && cmake -E tar cf "$name.zip" --format=zip "$name") ||
        { echo "centro: the zip of the page could not be made" >&2; exit 1; }
      made+=("the browser page: build-web/$name.zip") ;;
  esac
done
for line in "${made[@]}"; do
  echo "centro: made $line"
done
