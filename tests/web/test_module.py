"""The WebAssembly module itself: what it imports and exports (all that a
page has to give it), its size, the decimal separator handed in through its
environment, the host's faults, and the node counts whose matrix a 32-bit
module cannot hold.

Run with the end-to-end harness's variables (tests/web/CMakeLists.txt):
CENTRO is the module, CENTRO_EMULATOR the runtime that starts it.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from types import SimpleNamespace

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))

import harness as h  # noqa: E402
from harness import questions_text, stop_message  # noqa: E402

# Every function of the interface the module may call; a page gives these.
PAGE_FUNCTIONS = {
    "environ_get", "environ_sizes_get", "fd_close", "fd_fdstat_get", "fd_filestat_set_size",
    "fd_prestat_dir_name", "fd_prestat_get", "fd_read", "fd_seek", "fd_write", "path_open", "poll_oneoff",
    "proc_exit",
}

LARGEST_MODULE = 150 * 1024


def module_path():
    path = os.environ.get("CENTRO")
    if not path:
        raise unittest.SkipTest("CENTRO is not set to the built module")
    return path


def custom_section_names(data):
    """The names of the custom sections of a WebAssembly binary."""
    def leb(at):
        value = shift = 0
        while True:
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value, at
    assert data[:8] == b"\0asm\x01\0\0\0", "not a WebAssembly module of version 1"
    at, names = 8, []
    while at < len(data):
        kind = data[at]
        size, at = leb(at + 1)
        if kind == 0:
            length, name_at = leb(at)
            names.append(data[name_at:name_at + length].decode("utf-8"))
        at += size
    return names


class ModuleTest(unittest.TestCase):

    def test_imports_and_exports(self):
        # Read by the runtime itself, as a page's WebAssembly.Module would.
        node = h.emulator()[0]
        script = ("const m = new WebAssembly.Module(require('fs').readFileSync(process.argv[1]));"
                  "console.log(JSON.stringify({imports: WebAssembly.Module.imports(m),"
                  " exports: WebAssembly.Module.exports(m)}));")
        listed = json.loads(subprocess.run([node, "-e", script, module_path()], check=True,
                                           stdout=subprocess.PIPE, timeout=h.TIMEOUT).stdout)
        self.assertEqual({(i["module"], i["kind"]) for i in listed["imports"]},
                         {("wasi_snapshot_preview1", "function")})
        self.assertEqual({i["name"] for i in listed["imports"]}, PAGE_FUNCTIONS)
        self.assertEqual(sorted((e["name"], e["kind"]) for e in listed["exports"]),
                         [("_start", "function"), ("memory", "memory")])

    def test_size_without_debugging_sections(self):
        with open(module_path(), "rb") as f:
            data = f.read()
        self.assertLessEqual(len(data), LARGEST_MODULE)
        self.assertEqual([n for n in custom_section_names(data) if n.startswith(".debug") or n == "name"], [])


class DecimalSeparatorTest(unittest.TestCase):
    """The separator of cost texts is the one character of
    CENTRO_DECIMAL_SEPARATOR, taken as bytes; anything else gives "."."""

    def assertRunWritesSeparator(self, value, separator):
        env = {} if value is None else {"CENTRO_DECIMAL_SEPARATOR": value}
        with tempfile.TemporaryDirectory() as cwd:
            result = h.run(h.fixture("report_fractions.in"), cwd=cwd, env=env)
            with open(os.path.join(cwd, "report.txt"), "rb") as f:
                written = f.read()
        # Neither text holds a "." other than in a cost.
        self.assertEqual(written, h.fixture("report_fractions.out").replace(b".", separator))
        net = h.Network(h.fixture_costs("report_fractions.in"))
        expected = h.console_output(net, save=True, sep=".").replace(b".", separator)
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.returncode, 0)

    def test_separators(self):
        cases = [
            ("comma", b",", b","),
            ("two bytes", "\u066b".encode(), "\u066b".encode()),
            ("three bytes", "\u2396".encode(), "\u2396".encode()),
            ("four bytes", "\U0001f4b6".encode(), "\U0001f4b6".encode()),
            ("not given", None, b"."),
            ("empty", b"", b"."),
            ("two characters", b",,", b"."),
            ("a character and a byte more", "\u066b".encode() + b",", b"."),
            ("not UTF-8", b"\xff", b"."),
            ("a lead byte alone", b"\xd9", b"."),
            ("a continuation byte alone", b"\xab", b"."),
            ("an overlong full stop", b"\xc0\xae", b"."),
            ("a surrogate", b"\xed\xa0\x80", b"."),
            ("beyond U+10FFFF", b"\xf4\x90\x80\x80", b"."),
        ]
        for name, value, separator in cases:
            with self.subTest(name):
                self.assertRunWritesSeparator(value, separator)

    def test_typed_costs_keep_the_full_stop(self):
        result = h.run(b"1\nno\nno\n1,5\n\n", env={"CENTRO_DECIMAL_SEPARATOR": ","})
        self.assertEqual(result.stdout, h.entry_text(1) + stop_message(106, "cost_read"))
        self.assertEqual(result.returncode, 106)


class ArithmeticTest(unittest.TestCase):
    """The module's passes (its portable variant in WebAssembly's vectors) and
    its extended arithmetic on 32-bit words give the exact model's bytes, on
    costs whose detours and sums need more than a double's 53 bits."""

    def test_random_matrix_in_both_orders(self):
        import random
        rng = random.Random(2009)
        n = 40

        def cost():
            low = 10 ** rng.randrange(8)
            cents = low + rng.randrange(9 * low)
            return "%d.%02d" % (cents // 100, cents % 100)

        tokens = [["0" if i == j else cost() for j in range(n)] for i in range(n)]
        net = h.Network(tokens)
        # Without steps all the passes are done at once, in the blocked
        # order; with them, one by one.
        for steps in (False, True):
            with self.subTest(steps=steps):
                result = h.run(h.dialogue(n, tokens, second="si" if steps else "no"))
                self.assertEqual(result.stdout, h.console_output(net, steps=steps))
                self.assertEqual(result.returncode, 0)


class HostErrorTest(unittest.TestCase):
    """Failures that the runtime reports in the interface's numbers reach the
    run stop as Linux's numbers; a name that leads out of the module's
    folder is refused as a missing permission."""

    def test_names_the_host_refuses(self):
        cases = [
            # typed name, files made first, error number
            ("a" * 252, (), 36),        # a part of 256 bytes: ENAMETOOLONG
            ("f/r", ("f",), 20),        # a file taken as a folder: ENOTDIR
            ("../r", (), 13),           # out of the folder: no permission
            ("sub/../../r", (), 13),
        ]
        for typed, files, error in cases:
            with self.subTest(typed), tempfile.TemporaryDirectory() as top:
                cwd = os.path.join(top, "cwd")
                os.mkdir(cwd)
                os.mkdir(os.path.join(cwd, "sub"))
                for name in files:
                    open(os.path.join(cwd, name), "wb").close()
                result = h.run(b"1\nsi\n" + typed.encode() + b"\nno\n5\n\n", cwd=cwd)
                self.assertEqual(result.stdout, h.entry_text(1, save=True) + stop_message(error, "results_open"))
                self.assertEqual(result.returncode, error)
                self.assertEqual(sorted(os.listdir(top)), ["cwd"])
                self.assertEqual(sorted(os.listdir(cwd)), sorted(("sub",) + files))


class LargeRunTest(unittest.TestCase):
    """The runner holds out over a run of millions of reads and writes: at
    2000 nodes every byte arrives and the run ends with the tool's status.
    (node:wasi, left to its fast calls, frees its state while the module
    writes, from about 1900 nodes.)"""

    def test_two_thousand_nodes(self):
        n = 2000
        costs = [[0 if i == j else 1 for j in range(n)] for i in range(n)]
        # No detour is cheaper than a direct cost of 1: the minimum costs
        # are the typed ones, every row and column sums to n - 1, and the
        # first node is the centre.
        net = SimpleNamespace(n=n, final=costs, row_sums=[n - 1] * n, column_sums=[n - 1] * n, centre=0)
        result = h.run(h.dialogue(n, costs))
        expected = h.entry_text(n) + h.as_bytes(h.final_section(net, "."))
        # The lengths first: a cut output is named without printing it.
        self.assertEqual(len(result.stdout), len(expected))
        self.assertTrue(result.stdout == expected, "the output differs from the expected one")
        self.assertEqual(result.returncode, 0)


def run_with_host_faults(stdin, runner_options, cwd):
    """A run of the module under a runner that gives the faults of
    `runner_options` (wasi-run.mjs's --fail and --environment-bytes)."""
    return subprocess.run(h.command(runner_options), input=stdin, stdout=subprocess.PIPE, cwd=cwd,
                          timeout=h.TIMEOUT)


class HostFaultTest(unittest.TestCase):
    """Answers of a host that no real run gives: an error number the
    interface does not define, and an environment too large to read."""

    def test_error_numbers_of_the_host(self):
        # The results file's opening fails with each number: the interface's
        # first and last reach the stop as Linux's numbers, every one beyond
        # them as an input/output error.
        cases = [(1, 7), (76, 13), (77, 5), (200, 5), (65535, 5)]
        for number, error in cases:
            with self.subTest(number), tempfile.TemporaryDirectory() as cwd:
                result = run_with_host_faults(b"1\nsi\nr\nno\n5\n\n", ["--fail", "path_open=%d" % number], cwd)
                self.assertEqual(result.stdout, h.entry_text(1, save=True) + stop_message(error, "results_open"))
                self.assertEqual(result.returncode, error)
                self.assertEqual(os.listdir(cwd), [])

    def test_an_environment_too_large_to_read_stops_the_run(self):
        # The separator may be in it: the run cannot tell which it is, and
        # stops as for memory it cannot have, before its first line.
        with tempfile.TemporaryDirectory() as cwd:
            result = run_with_host_faults(h.fixture("report_n1.in"), ["--environment-bytes", "4294967295"], cwd)
            self.assertEqual(result.stdout, stop_message(203, "regional_settings"))
            self.assertEqual(result.returncode, 203)
            self.assertEqual(os.listdir(cwd), [])


class MatrixSizeTest(unittest.TestCase):
    """The module's memory has 32-bit addresses: a matrix of 4 GiB or more is
    memory that cannot be had (203), as it is natively for one beyond the
    machine's memory; a size beyond 64 bits cannot be expressed (201), as
    natively."""

    def test_node_counts(self):
        # 8 N^2 bytes: just below 2^32 at 23170 (with the matrix's alignment,
        # still below), just above at 23171.
        cases = [(b"23171", 203), (b"40000", 203), (b"100000", 203), (b"100000000", 203),
                 (b"2147483647", 201)]
        for count, error in cases:
            with self.subTest(count):
                result = h.run(count + b"\nsi\nname\nsi\n1\n\n")
                self.assertEqual(result.stdout, questions_text(save=True) + stop_message(error, "allocation"))
                self.assertEqual(result.returncode, error)


if __name__ == "__main__":
    unittest.main()
