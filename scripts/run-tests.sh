#!/usr/bin/env bash
# Builds centro and runs every test suite: the README's second command, and
# what CI runs.
#
#   run-tests.sh [SUITE...]
#
# Each suite is the CMake workflow preset of the same name
# (CMakePresets.json): configure, build, test, and, where the suite makes
# one, the package. Without arguments every suite runs, in the order below.
# On a Debian or Ubuntu machine the packages that the chosen suites need and
# the machine lacks are installed first (as root; otherwise a message names
# them). The exit status is 0 only when every test of every suite passed.
#
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, when set, say how many
# jobs build and test at once; both default to the number of processors.
set -euo pipefail
cd "$(dirname "$0")/.."

# To add a suite: give it configure, build, test and workflow presets of
# its name, then add the name here and its packages below.
suites=(release sanitize tsan fuzz software clang windows linux-aarch64 linux-s390x web)

# The Debian packages each suite needs beyond a fresh machine.
suite_packages() {
  local tool=(cmake make g++)
  local tests=(python3 locales)
  case $1 in
    release)
      # Also the package, manual page and set-up tests.
      echo "${tool[@]}" "${tests[@]}" libgtest-dev dpkg-dev file lintian groff-base mandoc man-db ;;
    sanitize|tsan)
      echo "${tool[@]}" "${tests[@]}" libgtest-dev ;;
    software)
      # Also objdump, to show that the program holds no x87 instruction.
      echo "${tool[@]}" "${tests[@]}" libgtest-dev binutils ;;
    clang)
      # The same tests built with Clang against GCC's C++ library, and the
      # benchmarks, which take Google Benchmark.
      echo "${tool[@]}" "${tests[@]}" libgtest-dev libbenchmark-dev clang ;;
    fuzz)
      # Clang with its libFuzzer and sanitizer runtimes.
      echo cmake make clang libclang-rt-14-dev ;;
    windows)
      echo cmake make "${tests[@]}" googletest g++-mingw-w64-x86-64 wine wine64 ;;
    linux-aarch64)
      # The cross compiler and its C library, the emulator that runs the tests.
      echo cmake make "${tests[@]}" googletest g++-aarch64-linux-gnu qemu-user ;;
    linux-s390x)
      echo cmake make "${tests[@]}" googletest g++-s390x-linux-gnu qemu-user ;;
    web)
      # Clang for wasm32-wasi with its linker, the WASI C library and the C++
      # libraries and run-time functions built for it, binaryen's wasm-opt;
      # Node.js runs the module; headless Chromium runs the page's tests;
      # mandoc makes the page's manual pages HTML.
      # A Node.js or npm already on the PATH is used, wherever it came from,
      # so that apt never replaces it (other builds of them conflict with
      # Debian's).
      local node=()
      command -v node >/dev/null || command -v nodejs >/dev/null || node+=(nodejs)
      command -v npm >/dev/null || node+=(npm)
      echo cmake make python3 clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 \
        libclang-rt-14-dev-wasm32 llvm-14 binaryen chromium mandoc "${node[@]}" ;;
    *)
      return 1 ;;
  esac
}

chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${suites[@]}")
packages=()
for suite in "${chosen[@]}"; do
  if ! needs=$(suite_packages "$suite"); then
    echo "centro: no test suite is called '$suite'; the suites are: ${suites[*]}" >&2
    exit 2
  fi
  read -ra words <<<"$needs"
  packages+=("${words[@]}")
done

scripts/check-processor.sh
scripts/require-packages.sh "running the tests" $(printf '%s\n' "${packages[@]}" | sort -u)
scripts/check-cmake.sh

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$CMAKE_BUILD_PARALLEL_LEVEL}

if [ "$(id -u)" -ne 0 ]; then
  echo "centro: not root: the test of a full disk (it mounts a small tmpfs) and that of an unreachable package archive are skipped" >&2
fi

# prepare SUITE: what a suite needs before its workflow, beyond packages.
# The page's suite installs the page's npm packages (the terminal widget,
# the browser driver), as web/package-lock.json pins them, in
# web/node_modules; only that suite fails when they cannot be had.
prepare() {
  [ "$1" = web ] || return 0
  (cd web && npm ci --no-audit --no-fund >&2) && return 0
  local suite others=()
  for suite in "${chosen[@]}"; do
    [ "$suite" = web ] || others+=("$suite")
  done
  if [ ${#others[@]} -eq 0 ]; then
    for suite in "${suites[@]}"; do
      [ "$suite" = web ] || others+=("$suite")
    done
  fi
  echo "centro: npm ci in web/ failed (see above), so the web suite cannot run. The other suites" \
    "do not need the page's npm packages; name them to run them alone: scripts/run-tests.sh ${others[*]}" >&2
  return 1
}

failed=()
for suite in "${chosen[@]}"; do
  echo "== $suite =="
  # A fresh configuration each time: a build folder left half-configured
  # by an earlier run, or configured by hand, cannot get in the way.
  if prepare "$suite" && cmake --workflow --preset "$suite" --fresh; then
    echo "== $suite: passed =="
  else
    echo "== $suite: FAILED =="
    failed+=("$suite")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "centro: failed suites: ${failed[*]}" >&2
  exit 1
fi
echo "centro: every suite passed: ${chosen[*]}"
