#!/usr/bin/env bash
# The whole-run and report-run comparisons, as ratios measured side by side:
#
#   whole run   centro against the plain-double program (bench/plain_centro)
#               on the same input, N = 1000 from a file, no report, no
#               intermediate display, standard output to /dev/null; whole
#               costs and two-decimal costs
#   report run  centro with the report, N = 200, against dd bs=128 writing
#               the same report bytes to a file in the same folder
#   memory      centro's peak resident set at N = 2000 against 8 N^2 bytes
#               plus 8 MiB
#   pass        all N pivot passes of every exact variant against the
#               plain-double AVX2 pass, alternately (PassRatio in
#               centro_benchmarks), N = 200 and 1000; set PASS_SIZES to
#               choose others (a regular expression, e.g. '200|1000|2000');
#               whole costs (int), two-decimal costs (dec) and two-decimal
#               costs of 1 to 8 digits (wide), whose sums round more often
#
# Each pair is run ROUNDS times (default 7; the pass comparison has its own
# count, 101 rounds at N = 200, 11 at N = 1000, 3 at N = 2000, in each of
# PASS_PROCESSES processes, default 3), alternating, and the ratio is the
# median of the per-round ratios (for the pass, the median over the
# processes), so that a machine whose load changes affects both sides alike.
#
# Usage: bench/run-comparisons.sh [build folder]   (default: build-bench)
# The folder is configured and built in Release with the benchmarks unless
# SKIP_BUILD=1. Needs cmake, a C++ compiler, Google Benchmark, python3, dd.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
rounds=${ROUNDS:-7}

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCENTRO_BENCHMARKS=ON >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target centro plain_centro centro_benchmarks >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/centro-comparisons.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 bench/make_input.py 1000 int >"$work/whole-int.txt"
python3 bench/make_input.py 1000 dec --seed 2 >"$work/whole-dec.txt"
python3 bench/make_input.py 200 int --report report-int >"$work/input-report-int.txt"
python3 bench/make_input.py 200 dec --seed 3 --report report-dec >"$work/input-report-dec.txt"
python3 bench/make_input.py 2000 dec --seed 4 >"$work/memory.txt"

# The pass comparison in several processes: where the matrix lands in memory
# changes from process to process, and the ratio with it.
for run in $(seq 1 "${PASS_PROCESSES:-3}"); do
  "$build/bench/centro_benchmarks" --benchmark_filter="^PassRatio/.*/(${PASS_SIZES:-200|1000})/" \
    --benchmark_format=json --benchmark_out="$work/pass-$run.json" >/dev/null
done

CENTRO="$PWD/$build/centro" PLAIN="$PWD/$build/bench/plain_centro" WORK="$work" ROUNDS="$rounds" \
python3 - <<'EOF'
import json
import os
import shutil
import statistics
import subprocess
import time

centro = os.environ["CENTRO"]
plain = os.environ["PLAIN"]
work = os.environ["WORK"]
rounds = int(os.environ["ROUNDS"])


def timed(argv, stdin_path):
    """Wall time of one run, standard output to /dev/null, in `work`."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        subprocess.run(argv, stdin=stdin, stdout=devnull, cwd=work, check=True)
        return time.perf_counter() - start


def compare(name, target, first, second):
    """first() and second() alternately; the median of first/second."""
    first(), second()  # warm the page cache and the binaries
    ratios, a, b = [], [], []
    for _ in range(rounds):
        ta, tb = first(), second()
        a.append(ta)
        b.append(tb)
        ratios.append(ta / tb)
    ratio = statistics.median(ratios)
    verdict = "within" if ratio <= target else "OVER"
    print(f"{name:<44} {statistics.median(a):8.3f} s {statistics.median(b):8.3f} s"
          f"   ratio {ratio:5.2f}  (target <= {target}, {verdict};"
          f" rounds {min(ratios):.2f}..{max(ratios):.2f})")


# The pass: each exact variant against the plain AVX2 pass, the median of
# the per-round ratios (PassRatio in pass_bench.cpp).
ratios = {}
for name in sorted(os.listdir(work)):
    if not (name.startswith("pass-") and name.endswith(".json")):
        continue
    with open(os.path.join(work, name)) as report:
        for run in json.load(report)["benchmarks"]:
            parts = run["name"].split("/")  # PassRatio/<variant>/<N>/<kind>/...
            kind = {"0": "int", "1": "dec", "2": "wide"}[parts[3]]
            ratios.setdefault((parts[1], int(parts[2]), kind), []).append(run["ratio"])
# The targets hold for the variant centro runs here: the widest one.
present = {variant for variant, _, _ in ratios}
chosen = [v for v in ("sse2", "avx2", "avx512") if v in present][-1]
print(f"{'pass, all N passes, exact / plain AVX2':<44}")
for variant, n, kind in sorted(ratios, key=lambda key: (key[0] != chosen, key)):
    each = ratios[(variant, n, kind)]
    ratio = statistics.median(each)
    target = 1.1 if kind == "int" else 1.5
    if variant == chosen:
        note = f"target <= {target}, {'within' if ratio <= target else 'OVER'}"
    else:
        note = "not the variant centro runs here"
    spread = f"; processes {min(each):.2f}..{max(each):.2f}" if len(each) > 1 else ""
    print(f"{'pass N=' + str(n) + ' ' + kind + ' ' + variant:<44}{'':22}ratio {ratio:5.2f}  ({note}{spread})")
print()
print(f"{'':<44} {'centro':>10} {'other':>10}")
for kind, target in (("int", 1.3), ("dec", 1.5)):
    path = os.path.join(work, f"whole-{kind}.txt")
    compare(f"whole run N=1000 {kind} vs plain-double program", target,
            lambda: timed([centro], path), lambda: timed([plain], path))

for kind in ("int", "dec"):
    path = os.path.join(work, f"input-report-{kind}.txt")
    report = os.path.join(work, f"report-{kind}.txt")
    timed([centro], path)
    source = os.path.join(work, f"report-{kind}.copy")
    shutil.copyfile(report, source)
    size = os.path.getsize(source)
    dd = ["dd", f"if={source}", f"of={os.path.join(work, 'dd.out')}", "bs=128", "status=none"]
    compare(f"report run N=200 {kind} ({size / 1e6:.1f} MB) vs dd bs=128", 1.2,
            lambda: timed([centro], path), lambda: timed(dd, os.devnull))

n = 2000
with open(os.path.join(work, "memory.txt"), "rb") as stdin, open(os.devnull, "wb") as devnull:
    process = subprocess.Popen([centro], stdin=stdin, stdout=devnull, cwd=work)
    _, status, usage = os.wait4(process.pid, 0)
peak = usage.ru_maxrss * 1024  # kilobytes on Linux
limit = 8 * n * n + 8 * 1024 * 1024
print(f"{'peak resident set N=2000':<44} {peak / 2**20:8.1f} MiB"
      f"   limit 8N^2 + 8 MiB = {limit / 2**20:.1f} MiB"
      f" ({'within' if peak <= limit else 'OVER'})")
EOF
