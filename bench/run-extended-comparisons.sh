#!/usr/bin/env bash
# The software implementation of the extended arithmetic against the x87
# one, as ratios measured side by side on this machine (x86-64 only):
#
#   whole run   the software build's centro over the x87 build's (time over
#               time), N = 1000 from a file, two-decimal costs, no report,
#               no intermediate display, standard output to /dev/null;
#               target <= 1.3
#   reader      the software build's console reader over the x87 build's,
#               in costs per second (BM_ReadRealNumber of centro_benchmarks,
#               two-decimal costs from a file); target >= 0.7
#
# Each pair runs ROUNDS times (default 11), alternating, and the ratio is the
# median of the per-round ratios. The first line gives the processors.
#
# Usage: bench/run-extended-comparisons.sh [x87 folder] [software folder]
#        (default: build-bench, build-bench-software)
# The folders are configured and built in Release with the benchmarks
# unless SKIP_BUILD=1. Needs cmake, a C++ compiler, Google Benchmark, python3.
set -euo pipefail
cd "$(dirname "$0")/.."
x87=${1:-build-bench}
software=${2:-build-bench-software}
rounds=${ROUNDS:-11}

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S . -B "$x87" -DCMAKE_BUILD_TYPE=Release -DCENTRO_BENCHMARKS=ON -DCENTRO_EXTENDED=x87 >/dev/null
  cmake --build "$x87" -j "$jobs" --target centro centro_benchmarks >/dev/null
  cmake -S . -B "$software" -DCMAKE_BUILD_TYPE=Release -DCENTRO_BENCHMARKS=ON -DCENTRO_EXTENDED=software >/dev/null
  cmake --build "$software" -j "$jobs" --target centro centro_benchmarks >/dev/null
fi
x87=$(cd "$x87" && pwd)
software=$(cd "$software" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/centro-extended.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/make_input.py 1000 dec --seed 2 >"$work/whole-dec.txt"

X87="$x87" SOFTWARE="$software" WORK="$work" ROUNDS="$rounds" python3 - <<'PY'
import os
import statistics
import subprocess
import time

x87, software, work = os.environ["X87"], os.environ["SOFTWARE"], os.environ["WORK"]
rounds = int(os.environ["ROUNDS"])
print(f"{len(os.sched_getaffinity(0))} processors for this process, {os.cpu_count()} on the machine")


def whole_run(build):
    with open(os.path.join(work, "whole-dec.txt"), "rb") as stdin, open(os.devnull, "wb") as out:
        start = time.perf_counter()
        subprocess.run([os.path.join(build, "centro")], stdin=stdin, stdout=out, check=True)
        return time.perf_counter() - start


def reader_rate(build):
    listing = subprocess.run([os.path.join(build, "bench", "centro_benchmarks"),
                              "--benchmark_filter=^BM_ReadRealNumber/1$", "--benchmark_format=csv"],
                             check=True, capture_output=True, text=True).stdout
    row = [line for line in listing.splitlines() if line.startswith('"BM_ReadRealNumber')][0]
    return float(row.split(",")[6])  # items_per_second


def compare(name, first, second, target, at_most):
    first(), second()  # warm the page cache and the binaries
    ratios = [first() / second() for _ in range(rounds)]
    ratio = statistics.median(ratios)
    verdict = "within" if (ratio <= target if at_most else ratio >= target) else "OUTSIDE"
    sign = "<=" if at_most else ">="
    print(f"{name:<52} ratio {ratio:5.2f}  (target {sign} {target}, {verdict};"
          f" rounds {min(ratios):.2f}..{max(ratios):.2f})")


compare("whole run N=1000 dec, software / x87 (time)", lambda: whole_run(software), lambda: whole_run(x87),
        1.3, True)
compare("reader, dec, software / x87 (costs per second)", lambda: reader_rate(software), lambda: reader_rate(x87),
        0.7, False)
PY
