#!/usr/bin/env bash
# The whole run under qemu-aarch64, as a ratio measured side by side: centro
# built for aarch64 (its extended arithmetic in software there) against the
# plain-double program (bench/plain_centro.cpp) built for aarch64 too, both
# run by the same emulator on the same input: N = SIZE (default 300) from a
# file, no report, no intermediate display, standard output to /dev/null;
# whole costs and two-decimal costs.
#
# Each pair is run ROUNDS times (default 7), alternating, and the ratio is
# the median of the per-round ratios (centro's time over the plain
# program's), so that a machine whose load changes affects both sides
# alike. The emulator translates the target's instructions into the host's,
# so the ratio is only a proxy for one measured on an aarch64 processor.
#
# Usage: bench/run-qemu-comparison.sh [build folder]   (default: build-bench-aarch64)
# The folder is configured and built in Release with the aarch64 toolchain
# unless SKIP_BUILD=1. Needs cmake, g++-aarch64-linux-gnu, qemu-user,
# python3.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench-aarch64}

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCENTRO_BENCHMARKS=ON \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/linux-aarch64.cmake" >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target centro plain_centro >/dev/null
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/centro-qemu-comparison.XXXXXX")
trap 'rm -rf "$work"' EXIT
size=${SIZE:-300}
python3 bench/make_input.py "$size" int >"$work/int.txt"
python3 bench/make_input.py "$size" dec --seed 2 >"$work/dec.txt"

CENTRO="$build/centro" PLAIN="$build/bench/plain_centro" WORK="$work" ROUNDS="${ROUNDS:-7}" \
SIZE="$size" EMULATOR="${EMULATOR:-qemu-aarch64 -L /usr/aarch64-linux-gnu}" python3 - <<'PYTHON'
import os
import shlex
import statistics
import subprocess
import time

emulator = shlex.split(os.environ["EMULATOR"])
work = os.environ["WORK"]
rounds = int(os.environ["ROUNDS"])


def timed(program, stdin_path):
    """Wall time of one run under the emulator, standard output to /dev/null."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        subprocess.run(emulator + [program], stdin=stdin, stdout=devnull, cwd=work, check=True)
        return time.perf_counter() - start


print(f"qemu-aarch64, whole run at N = {os.environ['SIZE']}; this machine: "
      f"{os.cpu_count()} processors, {len(os.sched_getaffinity(0))} usable by this process")
for kind in ("int", "dec"):
    path = os.path.join(work, kind + ".txt")
    first = lambda: timed(os.environ["CENTRO"], path)
    second = lambda: timed(os.environ["PLAIN"], path)
    first(), second()  # warm the page cache and the binaries
    ratios, a, b = [], [], []
    for _ in range(rounds):
        ta, tb = first(), second()
        a.append(ta)
        b.append(tb)
        ratios.append(ta / tb)
    ratio = statistics.median(ratios)
    verdict = "within" if ratio <= 2 else "OVER"
    print(f"{'whole run N=' + os.environ['SIZE'] + ' ' + kind + ', centro / plain':<36}"
          f" {statistics.median(a):7.3f} s {statistics.median(b):7.3f} s"
          f"   ratio {ratio:5.2f}  (target <= 2, {verdict}; rounds {min(ratios):.2f}..{max(ratios):.2f})")
PYTHON
