#!/usr/bin/env bash
# Builds centro and runs every test: the Release build, then the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then the
# Windows build (cross-compiled with MinGW-w64) with the same suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
status=0

run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name =="
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    echo "== $name: FAILED =="
    status=1
  fi
}

# The Windows build: the "windows" preset builds in build-windows and runs
# every test through Wine.
run_windows_suite() {
  local name="Windows (MinGW-w64, under Wine)"
  echo "== $name =="
  local tool
  for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is missing: install g++-mingw-w64-x86-64, wine and wine64 (.ci/run does)"
      echo "== $name: FAILED =="
      status=1
      return
    fi
  done
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  if ! ctest --preset windows -j "$jobs"; then
    echo "== $name: FAILED =="
    status=1
  fi
}

run_suite "Release" build -DCMAKE_BUILD_TYPE=Release
run_suite "AddressSanitizer + UndefinedBehaviorSanitizer" build-sanitize \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTRO_SANITIZE=ON
run_windows_suite

exit $status
