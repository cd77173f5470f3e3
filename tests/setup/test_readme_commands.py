"""The README's commands, as someone new to the project types them.

Every ```sh block of the README runs, in the order the README shows it, in
one copy of the sources (so that a block finds what the blocks before it
built), with a home folder of its own, and must end with exit status 0. A
block that takes more than a minute, or that needs root, the network or
tools that the release build does not need, is named in SKIPPED with the
reason; every other block runs, whoever adds it.

Whether a block runs or not, every ctest command it holds must fail when it
finds no test to run: it names a test preset whose noTestsAction is
"error", or says --no-tests=error; every preset a command names exists.

  CENTRO_SOURCE_DIR  the sources
  CENTRO             the built executable (for the example of one cost a line)
"""

import json
import os
import re
import shlex
import subprocess
import tempfile
import unittest

from test_setup_scripts import copy_of_sources, environment

SOURCE = os.environ["CENTRO_SOURCE_DIR"]

# The blocks that are not run, by their first line, and why. Keep it short:
# a block that takes less than a minute belongs in the run.
SKIPPED = {
    "./scripts/run-tests.sh":
        "runs every suite, this test among them: several minutes",
    "./scripts/run-tests.sh sanitize           # one suite, after installing what it needs":
        "builds and runs whole suites (sanitize, windows): minutes each",
    "./scripts/make-packages.sh":
        "installs the MinGW-w64 cross compiler, which the release suite does not need; "
        "setup_scripts makes the Debian package with it",
    "apt-get install ./build/centro_1.0.0_amd64.deb   # as root":
        "needs root and installs the package on the system",
    "cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENTRO_FUZZ=ON":
        "needs Clang and libFuzzer, and fuzzes for 20 seconds a target: over a minute",
    "cd build-fuzz/tests/fuzz":
        "a fuzz run of four hours",
    "mkdir minimal":
        "needs the fuzz build and a fuzz run",
    "cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake && cmake --build build-windows -j":
        "needs the MinGW-w64 cross compiler, which the release suite does not need",
    "CENTRO_RELAX_PAIRS=100000000 build/tests/centro_unit_tests --gtest_filter='*DetourSumOfEveryPair*'":
        "the long equivalence runs: some minutes",
    "cmake --preset tsan && cmake --build --preset tsan -j 6":
        "the ThreadSanitizer build and its tests take some minutes; the tsan suite runs them",
    "./scripts/make-packages.sh web     # build-web/centro-1.0.0-web.zip":
        "installs Clang's WebAssembly libraries and the page's npm packages, which the release "
        "suite does not need; the web suite assembles the same page and tests it",
    "node web/serve.mjs build-web/centro-1.0.0-web 8080   # http://127.0.0.1:8080/":
        "a server that runs until it is stopped; the web suite's tests serve the page with it",
}

# What every block reads on standard input: the README's own piped dialogue,
# which takes a started tool to its end.
DIALOGUE = b"1\nno\nno\n5\n\n"


def readme_blocks():
    """The README's ```sh blocks, each as its list of lines."""
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        text = f.read()
    return [block.split("\n") for block in re.findall(r"^```sh\n(.*?)\n```$", text, re.M | re.S)]


def commands(block):
    """The commands of a block, each as its words: its lines joined where
    they end in a backslash, split at &&, ||, ;, | and braces, comments
    dropped."""
    joined = "\n".join(block).replace("\\\n", " ")
    found = []
    for line in joined.split("\n"):
        lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
        lexer.whitespace_split = True
        current = []
        for word in list(lexer) + [";"]:
            if word in ("&&", "||", ";", "|", "{", "}", "&"):
                if current:
                    found.append(current)
                current = []
            else:
                current.append(word)
    return found


def presets():
    """The presets of CMakePresets.json by kind, each with its fields and
    those it inherits."""
    with open(os.path.join(SOURCE, "CMakePresets.json")) as f:
        data = json.load(f)
    kinds = {}
    for kind in ("configurePresets", "buildPresets", "testPresets", "packagePresets", "workflowPresets"):
        raw = {p["name"]: p for p in data.get(kind, [])}

        def resolved(name, raw=raw):
            preset = raw[name]
            merged = {}
            parents = preset.get("inherits", [])
            for parent in [parents] if isinstance(parents, str) else parents:
                merged.update(resolved(parent))
            for key, value in preset.items():
                if isinstance(value, dict) and isinstance(merged.get(key), dict):
                    merged[key] = dict(merged[key], **value)
                else:
                    merged[key] = value
            return merged
        kinds[kind] = {name: resolved(name) for name in raw}
    return kinds


def option(words, name):
    for i, word in enumerate(words):
        if word == name and i + 1 < len(words):
            return words[i + 1]
        if word.startswith(name + "="):
            return word[len(name) + 1:]
    return None


class ReadmeCommandsTest(unittest.TestCase):

    def test_skipped_blocks_are_in_the_readme(self):
        firsts = [block[0].strip() for block in readme_blocks()]
        self.assertGreater(len(firsts), 5)
        for first, reason in SKIPPED.items():
            with self.subTest(first):
                self.assertIn(first, firsts, "SKIPPED names a block that the README no longer shows")
                self.assertTrue(reason)

    def test_every_ctest_fails_when_it_finds_no_test(self):
        known = presets()
        tests = known["testPresets"]
        checked = 0
        for block in readme_blocks():
            for words in commands(block):
                while len(words) > 1 and re.match(r"^\w+=", words[0]):
                    words = words[1:]  # the variables set for the command
                program = os.path.basename(words[0])
                preset = option(words, "--preset")
                with self.subTest(" ".join(words)):
                    if program == "ctest":
                        checked += 1
                        if "--no-tests=error" in words:
                            continue
                        self.assertIsNotNone(preset, "a ctest command without a preset or --no-tests=error "
                                             "exits 0 when it finds no test")
                        self.assertIn(preset, tests)
                        self.assertEqual(tests[preset].get("execution", {}).get("noTestsAction"), "error")
                    elif program == "cmake" and preset is not None:
                        if "--workflow" in words:
                            steps = known["workflowPresets"][preset]["steps"]
                            for step in steps:
                                if step["type"] == "test":
                                    self.assertEqual(tests[step["name"]].get("execution", {})
                                                     .get("noTestsAction"), "error")
                        elif "--build" in words:
                            self.assertIn(preset, known["buildPresets"])
                        else:
                            self.assertIn(preset, known["configurePresets"])
                    elif program == "cpack" and preset is not None:
                        self.assertIn(preset, known["packagePresets"])
        self.assertGreater(checked, 1)

    def test_every_test_run_by_hand_runs_tests_side_by_side(self):
        # A test preset runs one test at a time unless told otherwise (the
        # test command sets CTEST_PARALLEL_LEVEL): every ctest command and
        # workflow of the README says how many at once.
        tests = presets()["testPresets"]
        workflows = presets()["workflowPresets"]
        checked = 0
        for block in readme_blocks():
            for words in commands(block):
                variables = []
                while len(words) > 1 and re.match(r"^\w+=", words[0]):
                    variables.append(words[0].split("=")[0])
                    words = words[1:]
                program = os.path.basename(words[0])
                preset = option(words, "--preset")
                if program == "ctest":
                    runs = [preset]
                elif program == "cmake" and "--workflow" in words:
                    runs = [step["name"] for step in workflows[preset]["steps"] if step["type"] == "test"]
                else:
                    continue
                with self.subTest(" ".join(words)):
                    checked += 1
                    told = ("CTEST_PARALLEL_LEVEL" in variables or option(words, "-j") is not None
                            or option(words, "--parallel") is not None)
                    for name in runs:
                        self.assertTrue(told or (name in tests and "jobs" in tests[name].get("execution", {})),
                                        "runs one test at a time: give it -j or CTEST_PARALLEL_LEVEL")
        self.assertGreater(checked, 3)

    def test_benchmark_filters_say_what_they_need(self):
        # A filter that matches none of the benchmarks that the processor
        # has prints "Failed to match any benchmarks" and exits 0: an example
        # that names a variant, or a family, that needs more than x86-64's
        # SSE2 says so in its comment.
        needs = [(r"avx512", "AVX-512"), (r"avx2|PassRatio", "AVX2")]
        checked = 0
        for readme in ("README.md", os.path.join("bench", "README.md")):
            with open(os.path.join(SOURCE, readme), encoding="utf-8") as f:
                lines = [line for line in f.read().split("\n") if "--benchmark_filter" in line]
            for line in lines:
                code, _, comment = line.partition("#")
                pattern = option(shlex.split(code), "--benchmark_filter")
                with self.subTest(readme=readme, filter=pattern):
                    checked += 1
                    for variant, instruction_set in needs:
                        if re.search(variant, pattern):
                            self.assertIn("needs " + instruction_set, comment)
        self.assertGreater(checked, 3)

    def test_blocks_run(self):
        blocks = [block for block in readme_blocks() if block[0].strip() not in SKIPPED]
        self.assertTrue(blocks)
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            home = os.path.join(folder, "home")
            os.mkdir(home)
            env = environment(HOME=home, CMAKE_BUILD_PARALLEL_LEVEL="4")
            for block in blocks:
                text = "\n".join(block)
                with self.subTest(block[0]):
                    try:
                        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", text], cwd=sources,
                                              input=DIALOGUE, stdout=subprocess.PIPE,
                                              stderr=subprocess.STDOUT, env=env, timeout=300)
                    except subprocess.TimeoutExpired:
                        self.fail("the block takes more than five minutes; if it must, name it in SKIPPED")
                    output = done.stdout.decode(errors="replace")
                    self.assertEqual(done.returncode, 0, output[-3000:])
                    self.assertNotIn("No tests were found", output)

    def test_node_counts_stop_with_the_status_the_readme_gives(self):
        # The table of exit statuses names node counts for 106 (refused by
        # the reader, at once) and 201 (taken, refused after both
        # questions); each one, typed, stops the run as the table says.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("## When a run stops"):]
        section = section[:section.index("\n## ")]
        rows = dict(re.findall(r"^\| (\d+) \| (.*) \|$", section, re.M))
        where = {106: b"Nodi : ", 201: b"Mostrare passaggi intermedi (si/no) : "}
        for status, after in where.items():
            examples = re.findall(r"`(-?\d+)`", rows.get(str(status), ""))
            with self.subTest(status):
                self.assertGreaterEqual(len(examples), 2, "no node count given for %d" % status)
            for count in examples:
                with self.subTest(status, count=count), tempfile.TemporaryDirectory() as folder:
                    done = subprocess.run([os.path.abspath(os.environ["CENTRO"])], cwd=folder,
                                          input=count.encode() + b"\nno\nno\n", stdout=subprocess.PIPE, timeout=60)
                    self.assertEqual(done.returncode, status)
                    self.assertRegex(done.stdout, re.escape(after) + rb"Runtime error %d at [0-9A-F]{8}\r\n\Z" % status)

    def test_one_cost_per_line_gives_the_example_run(self):
        # The block with tr gives the final screen of the README's example
        # run, which a matrix of one row per line does not.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            text = f.read()
        example = text[text.index("## An example run"):]
        screen = re.search(r"^```\n(.*?)\n```$", example, re.M | re.S).group(1)
        final = screen[screen.index("Matrice dei minimi Costi"):] + "\n"
        (block,) = [b for b in readme_blocks() if "tr -s ' \\t' '\\n'" in "\n".join(b)]
        with tempfile.TemporaryDirectory() as folder:
            build = os.path.join(folder, "build")
            os.mkdir(build)
            os.symlink(os.path.abspath(os.environ["CENTRO"]), os.path.join(build, "centro"))
            done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", "\n".join(block)], cwd=folder,
                                  stdout=subprocess.PIPE, timeout=60)
            self.assertEqual(done.returncode, 0)
            output = done.stdout.decode("ascii").replace("\r\n", "\n")
            self.assertTrue(output.endswith(final), output[-500:])
            # The same rows without tr: one cost per row, the rest zeros.
            rows = subprocess.run(["bash", "-c", "{ printf '3\\nno\\nno\\n'; cat costs.txt; echo; } | build/centro"],
                                  cwd=folder, stdout=subprocess.PIPE, timeout=60)
            self.assertFalse(rows.stdout.decode("ascii").replace("\r\n", "\n").endswith(final))


if __name__ == "__main__":
    unittest.main()
