#!/usr/bin/env bash
# The whole-run and report-run comparisons, as ratios measured side by side:
#
#   whole run   centro against the plain-double program (bench/plain_centro)
#               on the same input, N = 1000 from a file, no report, no
#               intermediate display, standard output to /dev/null; whole
#               costs and two-decimal costs
#   report run  centro with the report, N = 200, against dd bs=128 writing
#               the same report bytes to a file in the same folder
#   large run   centro at N = 4000 from a file, no report, no display,
#               standard output to a file, against dd bs=128 copying the
#               same standard-output bytes from file to file; two-decimal
#               and whole costs, LARGE_ROUNDS rounds (default 3); set
#               SKIP_LARGE=1 to leave it out
#   memory      centro's peak resident set at N = 4000 (no report, no
#               display: the blocked passes on every processor) against
#               8 N^2 bytes plus 24 MiB
#   pass        all N pivot passes in the per-pass order, one thread, of
#               every exact variant against the plain-double AVX2 pass,
#               alternately (PassRatio in centro_benchmarks), N = 200 and
#               1000; set PASS_SIZES to choose others (a regular expression,
#               e.g. '200|1000|2000'); whole costs (int), two-decimal costs
#               (dec) and two-decimal costs of 1 to 8 digits (wide), whose
#               sums round more often
#   blocked     all N passes in the blocked order (BlockedRatio in
#               centro_benchmarks), N = BLOCKED_SIZE (default 4000): one
#               thread against the per-pass order on one thread, T threads
#               (every processor this process may use) against one, and
#               one and T threads against the plain-double blocked kernel
#               with the same blocking and threads (bench/plain_blocked.h);
#               two-decimal costs 0.01..999.99 (dec), 1..999.99 (dec1) and
#               of 1 to 8 digits (wide)
#   limit       the blocked passes on one thread, N = BLOCKED_SIZE, as a
#               fraction of the core's addition-and-minimum limit measured
#               by the probe (BlockedRatio/limit; update_probe.h), two-decimal
#               costs; on a processor with AVX-512 also the AVX2 variant
#               against the AVX2 probe (BlockedRatio/limit_avx2), what a
#               processor without AVX-512 runs; part of the blocked part
#   team        the blocked passes at N = BLOCKED_SIZE, two-decimal costs:
#               on the first two processors only (taskset -c 0,1), 2 threads
#               against 1 (BlockedRatio/threads); and, when BASELINE_BUILD
#               names the build folder of an earlier version (with its
#               bench/pass_time), this build's pass_time against that one on
#               T threads, alternately, TEAM_ROUNDS rounds (default 7), with
#               no load of the script's own and under a competing load of
#               T/2 busy threads that the script starts; SKIP_TEAM=1 leaves
#               it out
#   floor       the whole run at N = 4000 (two-decimal costs, from a file,
#               no report, no display, standard output to a file) against
#               bench/syscall_floor, which makes only the run's 128-byte
#               reads of the same input and 128-byte writes of the same
#               output; LARGE_ROUNDS rounds; left out with SKIP_LARGE=1
#   scipy       the blocked passes on one thread and on T threads against
#               scipy's floyd_warshall on the same matrix (N = SCIPY_SIZE,
#               default 4000, two-decimal costs), SCIPY_ROUNDS rounds
#               (default 3); scipy is Debian's python3-scipy, run by
#               SCIPY_PYTHON (default /usr/bin/python3)
#
# SKIP_BLOCKED=1 and SKIP_SCIPY=1 leave out the two longest parts (the
# per-pass order at N = 4000 takes half a minute a round, scipy there two).
#
# Each pair is run ROUNDS times (default 7; the pass comparison has its own
# count, 101 rounds at N = 200, 11 at N = 1000, 3 at N = 2000, in each of
# PASS_PROCESSES processes, default 3), alternating, and the ratio is the
# median of the per-round ratios (for the pass, the median over the
# processes), so that a machine whose load changes affects both sides alike.
#
# Usage: bench/run-comparisons.sh [--short] [build folder]
#                                               (default folder: build-bench)
# --short is a quick look, in a few minutes: 3 rounds, the pass comparison
# at N = 200 in one process, the blocked passes at N = 1000, no scipy and no
# large run (each variable above still overrides it). On the 15-core
# development machine the whole script takes about 25 minutes; the short
# mode takes about a minute and a half, the first build included, there and
# on two of its processors. The script says at its end how long it took.
#
# The folder is configured and built in Release with the benchmarks unless
# SKIP_BUILD=1. On a Debian or Ubuntu machine the script first installs what
# it needs and the machine lacks (as root; otherwise a message names the
# packages): CMake, make, g++, Google Benchmark (libbenchmark-dev), Python 3
# and, for the scipy comparison, Debian's numpy and scipy.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
short=0
if [ "${1:-}" = --short ]; then
  short=1
  shift
fi
build=${1:-build-bench}
if [ "$short" = 1 ]; then
  : "${ROUNDS:=3}" "${PASS_PROCESSES:=1}" "${PASS_SIZES:=200}" "${BLOCKED_SIZE:=1000}"
  : "${SKIP_SCIPY:=1}" "${SKIP_LARGE:=1}"
fi
rounds=${ROUNDS:-7}

scripts/check-processor.sh
packages=(cmake make g++ libbenchmark-dev python3 coreutils)
[ "${SKIP_SCIPY:-0}" = 1 ] || packages+=(python3-numpy python3-scipy)
scripts/require-packages.sh "running the comparisons" "${packages[@]}"
scripts/check-cmake.sh

if [ "${SKIP_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCENTRO_BENCHMARKS=ON >/dev/null
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target centro plain_centro centro_benchmarks pass_time syscall_floor >/dev/null
fi
# The folder as a full path: the measurements run in a folder of their own.
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/centro-comparisons.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 bench/make_input.py 1000 int >"$work/whole-int.txt"
python3 bench/make_input.py 1000 dec --seed 2 >"$work/whole-dec.txt"
python3 bench/make_input.py 200 int --report report-int >"$work/input-report-int.txt"
python3 bench/make_input.py 200 dec --seed 3 --report report-dec >"$work/input-report-dec.txt"
python3 bench/make_input.py 4000 dec --seed 4 >"$work/memory.txt"
if [ "${SKIP_LARGE:-0}" != 1 ]; then
  python3 bench/make_input.py 4000 int --seed 5 >"$work/large-int.txt"
fi

# The pass comparison in several processes: where the matrix lands in memory
# changes from process to process, and the ratio with it.
for run in $(seq 1 "${PASS_PROCESSES:-3}"); do
  "$build/bench/centro_benchmarks" --benchmark_filter="^PassRatio/.*/(${PASS_SIZES:-200|1000})/" \
    --benchmark_format=json --benchmark_out="$work/pass-$run.json" >/dev/null
done

# The blocked passes, in one process: each ratio is itself alternating.
blocked_size=${BLOCKED_SIZE:-4000}
if [ "${SKIP_BLOCKED:-0}" != 1 ]; then
  "$build/bench/centro_benchmarks" \
    --benchmark_filter="^BlockedRatio/(per_pass/$blocked_size/[13]/|plain/$blocked_size/|threads/$blocked_size/|limit(_avx2)?/$blocked_size/1/)" \
    --benchmark_format=json --benchmark_out="$work/blocked.json" >/dev/null
fi

# The team: on two processors, and against an earlier build with and
# without a competing load of T/2 busy threads.
if [ "${SKIP_TEAM:-0}" != 1 ]; then
  if taskset -c 0,1 true 2>/dev/null; then
    taskset -c 0,1 "$build/bench/centro_benchmarks" \
      --benchmark_filter="^BlockedRatio/threads/$blocked_size/1/" \
      --benchmark_format=json --benchmark_out="$work/two-cores.json" >/dev/null
  fi
  if [ -n "${BASELINE_BUILD:-}" ]; then
    OURS="$build/bench/pass_time" THEIRS="$(cd "$BASELINE_BUILD" && pwd)/bench/pass_time" \
    SIZE="$blocked_size" ROUNDS="${TEAM_ROUNDS:-7}" python3 - <<'EOF_TEAM' >"$work/team.txt"
import multiprocessing
import os
import statistics
import subprocess


def busy(stop):
    while not stop.is_set():
        pass


def timed(program, threads):
    argv = [program, os.environ["SIZE"], "1", str(threads)]
    return float(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)


threads = len(os.sched_getaffinity(0))
rounds = int(os.environ["ROUNDS"])
for load in (0, threads // 2):
    stop = multiprocessing.Event()
    workers = [multiprocessing.Process(target=busy, args=(stop,)) for _ in range(load)]
    for worker in workers:
        worker.start()
    ratios = []
    for round in range(rounds):
        if round % 2 == 0:
            ours, theirs = timed(os.environ["OURS"], threads), timed(os.environ["THEIRS"], threads)
        else:
            theirs, ours = timed(os.environ["THEIRS"], threads), timed(os.environ["OURS"], threads)
        ratios.append(theirs / ours)
    stop.set()
    for worker in workers:
        worker.join()
    print(f"{threads} {load} {statistics.median(ratios):.3f} {min(ratios):.3f} {max(ratios):.3f}")
EOF_TEAM
  fi
fi

# scipy's floyd_warshall on the matrix pass_time writes, alternating with
# pass_time's own blocked passes on one thread and on every processor.
if [ "${SKIP_SCIPY:-0}" != 1 ]; then
  PASS_TIME="$build/bench/pass_time" WORK="$work" SIZE="${SCIPY_SIZE:-4000}" \
  ROUNDS="${SCIPY_ROUNDS:-3}" "${SCIPY_PYTHON:-/usr/bin/python3}" - <<'EOF' >"$work/scipy.txt"
import os
import statistics
import subprocess
import time

import numpy
from scipy.sparse.csgraph import floyd_warshall

n = int(os.environ["SIZE"])
path = os.path.join(os.environ["WORK"], "matrix.bin")
threads = len(os.sched_getaffinity(0))


def centro(count, dump=False):
    argv = [os.environ["PASS_TIME"], str(n), "1", str(count)] + ([path] if dump else [])
    return float(subprocess.run(argv, check=True, capture_output=True, text=True).stdout)


centro(1, dump=True)  # writes the matrix, warms the binary
matrix = numpy.fromfile(path, dtype=numpy.float64).reshape(n, n)
ratios = {1: [], threads: []}
for round in range(int(os.environ["ROUNDS"])):
    for count in (1, threads):
        ours = centro(count)
        start = time.perf_counter()
        floyd_warshall(matrix, directed=True)
        theirs = time.perf_counter() - start
        ratios[count].append(theirs / ours)
for count, each in ratios.items():
    print(f"{count} {statistics.median(each):.1f} {min(each):.1f} {max(each):.1f}")
EOF
fi

CENTRO="$build/centro" PLAIN="$build/bench/plain_centro" WORK="$work" ROUNDS="$rounds" \
BLOCKED_SIZE="$blocked_size" LARGE_ROUNDS="${LARGE_ROUNDS:-3}" SKIP_LARGE="${SKIP_LARGE:-0}" SCIPY_SIZE="${SCIPY_SIZE:-4000}" \
python3 - <<'EOF'
import filecmp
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


def timed_to_file(argv, stdin_path, out_path):
    """Wall time of one run, standard output to the file out_path."""
    with open(stdin_path, "rb") as stdin, open(out_path, "wb") as out:
        start = time.perf_counter()
        subprocess.run(argv, stdin=stdin, stdout=out, cwd=work, check=True)
        return time.perf_counter() - start


def compare(name, target, first, second, count=None):
    """first() and second() alternately; the median of first/second."""
    first(), second()  # warm the page cache and the binaries
    ratios, a, b = [], [], []
    for _ in range(count or rounds):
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

# The whole run at N = 4000 against copying what it writes, 128 bytes at a
# time: the two-decimal input is the memory input.
if os.environ["SKIP_LARGE"] != "1":
    for kind, name in (("dec", "memory.txt"), ("int", "large-int.txt")):
        path = os.path.join(work, name)
        out = os.path.join(work, "large.out")
        copy = os.path.join(work, "large.copy")
        timed_to_file([centro], path, out)
        shutil.copyfile(out, copy)
        size = os.path.getsize(copy)
        dd = ["dd", f"if={copy}", f"of={os.path.join(work, 'dd.out')}", "bs=128", "status=none"]
        compare(f"whole run N=4000 {kind} ({size / 1e6:.0f} MB) vs dd bs=128", 1.5,
                lambda: timed_to_file([centro], path, out), lambda: timed(dd, os.devnull),
                int(os.environ["LARGE_ROUNDS"]))
        os.remove(copy)
    # The floor of the buffers: the same reads and writes and nothing else.
    path = os.path.join(work, "memory.txt")
    out = os.path.join(work, "large.out")
    floor_out = os.path.join(work, "floor.out")
    timed_to_file([centro], path, out)
    floor = os.path.join(os.path.dirname(centro), "bench", "syscall_floor")
    compare("whole run N=4000 dec vs syscall_floor", 1.3,
            lambda: timed_to_file([centro], path, out),
            lambda: timed_to_file([floor, out], path, floor_out),
            int(os.environ["LARGE_ROUNDS"]))
    # Compared a block at a time: the script must not hold the files, whose
    # size would show in the peak of every process it starts afterwards.
    if not filecmp.cmp(out, floor_out, shallow=False):
        print("syscall_floor did not write the run's bytes")
    os.remove(floor_out)

# The blocked passes: speed-ups (higher is better) and ratios to the plain
# kernel (lower is better).
blocked_path = os.path.join(work, "blocked.json")
if os.path.exists(blocked_path):
    kinds = {"1": "dec", "2": "wide", "3": "dec1"}
    print()
    print("blocked passes, N=" + os.environ["BLOCKED_SIZE"] + f" ({os.cpu_count()} processors here,"
          f" {len(os.sched_getaffinity(0))} for this process)")
    with open(blocked_path) as report:
        for run in json.load(report)["benchmarks"]:
            parts = run["name"].split("/")  # BlockedRatio/<what>/<N>/<kind>[/<T>]/...
            what, kind = parts[1], kinds[parts[3]]
            ratio = run["ratio"]
            # The speed-up targets are those of N = 4000; a smaller matrix
            # (the short mode) gains less from the blocked order.
            full = parts[2] == "4000"
            if what == "per_pass":
                name, value, target = f"blocked 1 thread vs per-pass, {kind}", ratio, 8
                verdict = ("within" if value >= target else "UNDER") if full else "the target is for N=4000"
                note = f"speed-up {value:5.2f}  (target >= {target}, {verdict})"
            elif what in ("limit", "limit_avx2"):
                variant = " (avx2)" if what == "limit_avx2" else ""
                name, value, target = f"blocked 1 thread vs the core's limit{variant}, {kind}", ratio, 0.7
                verdict = ("within" if value >= target else "UNDER") if full else "the target is for N=4000"
                note = (f"fraction {value:5.3f}  (target >= {target}, {verdict};"
                        f" limit {run['limit_updates_per_second'] / 1e9:.1f} G updates/s)")
            elif what == "threads":
                threads = int(parts[4])
                name, value, target = f"blocked {threads} threads vs 1, {kind}", ratio, 0.7 * threads
                verdict = ("within" if value >= target else "UNDER") if full else "the target is for N=4000"
                note = f"speed-up {value:5.2f}  (target >= {target:.1f}, {verdict})"
            else:
                threads = int(parts[4])
                target = 1.5 if kind == "wide" else 1.3
                name = f"blocked vs plain blocked, {threads} thread(s), {kind}"
                verdict = "within" if ratio <= target else "OVER"
                note = f"ratio {ratio:5.2f}  (target <= {target}, {verdict})"
            print(f"{name:<44}{'':22}{note}")

two_cores_path = os.path.join(work, "two-cores.json")
if os.path.exists(two_cores_path):
    with open(two_cores_path) as report:
        for run in json.load(report)["benchmarks"]:
            name = "blocked 2 threads vs 1 on 2 processors, dec"
            verdict = "within" if run["ratio"] >= 1.8 else "UNDER"
            print(f"{name:<44}{'':22}speed-up {run['ratio']:5.2f}  (target >= 1.8, {verdict})")
team_path = os.path.join(work, "team.txt")
if os.path.exists(team_path):
    with open(team_path) as lines:
        for line in lines:
            threads, load, median, low, high = line.split()
            name = f"team, {threads} thr, {load} busy threads: earlier/this"
            verdict = "within" if float(median) >= 1 else "SLOWER"
            print(f"{name:<44}{'':22}speed-up {float(median):5.2f}  (target >= 1, {verdict};"
                  f" rounds {low}..{high})")

scipy_path = os.path.join(work, "scipy.txt")
if os.path.exists(scipy_path):
    with open(scipy_path) as lines:
        for line in lines:
            threads, median, low, high = line.split()
            target = 25 if threads == "1" else 150
            verdict = "within" if float(median) >= target else "UNDER"
            name = f"scipy floyd_warshall vs blocked, {threads} thr"
            print(f"{name:<44}{'':22}speed-up {float(median):5.1f}  (target >= {target}, {verdict};"
                  f" rounds {low}..{high}; N={os.environ['SCIPY_SIZE']})")

n = 4000
with open(os.path.join(work, "memory.txt"), "rb") as stdin, open(os.devnull, "wb") as devnull:
    process = subprocess.Popen([centro], stdin=stdin, stdout=devnull, cwd=work)
    _, status, usage = os.wait4(process.pid, 0)
peak = usage.ru_maxrss * 1024  # kilobytes on Linux
limit = 8 * n * n + 24 * 1024 * 1024
print(f"{'peak resident set N=4000':<44} {peak / 2**20:8.1f} MiB"
      f"   limit 8N^2 + 24 MiB = {limit / 2**20:.1f} MiB"
      f" ({'within' if peak <= limit else 'OVER'})")
EOF
echo "the comparisons took $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s" \
  "on $(nproc 2>/dev/null || echo ?) processors"
