#!/usr/bin/env bash
# Builds centro and runs every test: the Release build, then the same suite
# built with AddressSanitizer and UndefinedBehaviorSanitizer.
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

run_suite "Release" build -DCMAKE_BUILD_TYPE=Release
run_suite "AddressSanitizer + UndefinedBehaviorSanitizer" build-sanitize \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTRO_SANITIZE=ON

exit $status
