"""The results file: its bytes, its name, when it is created, and the faults of
creating and writing it."""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import harness as h
from harness import Network, bytes_until_failure, dialogue, entry_text, report, report_lines, stop_message
from platform_errors import error_number


def listing(folder):
    """Every file below `folder`, as relative path -> bytes (folders only as
    the paths of the files they hold)."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


class FolderTestCase(unittest.TestCase):
    """Each run in a fresh working folder."""

    def folder(self):
        path = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path


class ReportContentTest(FolderTestCase):

    def test_reports_against_fixtures(self):
        # Each fixture answers "si", "report", then "no": the console shows no
        # pivot block, the file holds all of them.
        cases = [("report_n1", 29, 586), ("report_n2", 37, 651), ("report_fractions", 4 * 4 + 5 * 4 + 23, None)]
        for name, lines, size in cases:
            with self.subTest(name):
                cwd = self.folder()
                result = h.run(h.fixture(name + ".in"), cwd=cwd)
                expected = h.fixture(name + ".out")
                self.assertEqual(listing(cwd), {"report.txt": expected})
                self.assertEqual(expected.count(b"\r\n"), lines)
                if size is not None:
                    self.assertEqual(len(expected), size)
                net = Network(h.fixture_costs(name + ".in"))
                self.assertEqual(result.stdout, h.console_output(net, save=True, steps=False))
                self.assertNotIn(b"Nodo in esame", result.stdout)
                self.assertEqual(expected.count(b"Nodo in esame :"), net.n)
                self.assertEqual(result.returncode, 0)

    def test_report_with_intermediate_steps_on_the_console_too(self):
        tokens = [["0", "1", "9"], ["9", "0", "1"], ["9", "9", "0"]]
        net = Network(tokens)
        cwd = self.folder()
        result = h.run(dialogue(3, tokens, first="si", name="r", second="si"), cwd=cwd)
        self.assertEqual(listing(cwd), {"r.txt": report(net)})
        self.assertEqual(result.stdout, h.console_output(net, save=True, steps=True))
        self.assertEqual(result.returncode, 0)

    def test_file_names(self):
        expected = h.fixture("report_n1.out")
        cases = [
            # typed name line, folders made first, file that results
            (b"report", (), "report.txt"),
            (b"report.txt", (), "report.txt.txt"),
            (b"", (), ".txt"),
            (b" r ", (), " r .txt"),
            (b"sub/r", ("sub",), "sub/r.txt"),
            (b"sub/../r", ("sub",), "r.txt"),
        ]
        for typed, folders, name in cases:
            with self.subTest(typed):
                cwd = self.folder()
                for f in folders:
                    os.mkdir(os.path.join(cwd, f))
                result = h.run(b"1\nsi\n" + typed + b"\nno\n5\n\n", cwd=cwd)
                self.assertEqual(listing(cwd), {name: expected})
                self.assertEqual(result.returncode, 0)
        with self.subTest("absolute name"):
            if h.PLATFORM == "wasi":
                self.skipTest("not for the WebAssembly module: it reaches no folder but the one "
                              "it is started in")
            cwd, other = self.folder(), self.folder()
            typed = os.path.join(other, "abs").encode()
            self.assertEqual(h.run(b"1\nsi\n" + typed + b"\nno\n5\n\n", cwd=cwd).returncode, 0)
            self.assertEqual((listing(cwd), listing(other)), ({}, {"abs.txt": expected}))
        with self.subTest("CR LF line ends"):
            cwd = self.folder()
            result = h.run(b"1\r\nsi\r\nrep\r\nno\r\n5\r\n\r\n", cwd=cwd)
            self.assertEqual(listing(cwd), {"rep.txt": expected})
            self.assertEqual(result.returncode, 0)


class FileCreationTimeTest(FolderTestCase):
    """The file is created only after the last cost has been read."""

    OLD = b"an earlier report\r\n"

    @h.posix_only("a pseudo-terminal shows when the tool waits for the last cost")
    def test_existing_file_replaced_only_after_the_last_cost(self):
        import terminal
        cwd = self.folder()
        path = os.path.join(cwd, "report.txt")
        with open(path, "wb") as f:
            f.write(self.OLD)
        t = terminal.Terminal(self, stdin=subprocess.PIPE, cwd=cwd)
        t.process.stdin.write(b"2\nsi\nreport\nno\n0\n4\n1\n")
        t.process.stdin.flush()
        t.wait_for(b" Costo[2,2] : ")
        t.settle(0.3)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), self.OLD)
        t.process.stdin.write(b"0\n\n")
        t.process.stdin.close()
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(listing(cwd), {"report.txt": h.fixture("report_n2.out")})

    def test_a_longer_existing_file_is_replaced_whole(self):
        # The file is cut to nothing when opened: no byte of the longer old
        # file is left after the report's end.
        cwd = self.folder()
        expected = h.fixture("report_n2.out")
        with open(os.path.join(cwd, "report.txt"), "wb") as f:
            f.write(b"old\r\n" * (len(expected) // 5 + 4096))
        self.assertEqual(h.run(h.fixture("report_n2.in"), cwd=cwd).returncode, 0)
        self.assertEqual(listing(cwd), {"report.txt": expected})

    def test_run_stopped_before_the_file_leaves_it_as_it_was(self):
        cases = [
            ("malformed cost", b"2\nsi\nreport\nno\n0\n4\n1\nx\n\n", 106),
            ("cost beyond a double", b"2\nsi\nreport\nno\n0\n4\n1\n1e999\n\n", 205),
            ("node count 0", b"0\nsi\nreport\nno\n\n", 201),
        ]
        for name, stdin, error in cases:
            for old in (self.OLD, None):
                with self.subTest(name, existing=old is not None):
                    cwd = self.folder()
                    if old is not None:
                        with open(os.path.join(cwd, "report.txt"), "wb") as f:
                            f.write(old)
                    self.assertEqual(h.run(stdin, cwd=cwd).returncode, error)
                    self.assertEqual(listing(cwd), {} if old is None else {"report.txt": old})


# Run stops after the file was opened, for a reason other than the file: a
# value that cannot be written, in a pivot block (the detour -6e14 + -6e14)
# or in the closing section (the row sum 5e14 + 5e14).
STOPS_AFTER_OPENING = [
    ("pivot block", [["0", "-6e14"], ["-6e14", "0"]], "results_pivot_block"),
    ("closing section", [["5e14", "5e14"], ["0", "0"]], "results_closing"),
]


class StopAfterOpeningTest(FolderTestCase):

    def test_file_keeps_its_whole_blocks_only(self):
        for name, tokens, location in STOPS_AFTER_OPENING:
            with self.subTest(name):
                cwd = self.folder()
                result = h.run(dialogue(2, tokens, first="si", name="report"), cwd=cwd)
                self.assertEqual(result.stdout, entry_text(2, save=True) + stop_message(207, location))
                self.assertEqual(result.returncode, 207)
                handed_over = bytes_until_failure(report_lines(Network(tokens)))
                self.assertNotEqual(len(handed_over) % 128, 0)
                self.assertEqual(listing(cwd), {"report.txt": handed_over[:len(handed_over) // 128 * 128]})

    @h.posix_only("a FIFO and a pseudo-terminal named as the file")
    def test_kind_of_object_named(self):
        import terminal
        tokens = STOPS_AFTER_OPENING[1][1]
        handed_over = bytes_until_failure(report_lines(Network(tokens)))
        whole_blocks = handed_over[:len(handed_over) // 128 * 128]
        complete = h.fixture("report_n2.out")
        cases = [
            # name kind, tokens, exit status, bytes that reach the object
            ("fifo", [["0", "4"], ["1", "0"]], 0, complete),
            ("fifo", tokens, 207, whole_blocks),
            # A character device gets every line as it ends.
            ("terminal", [["0", "4"], ["1", "0"]], 0, complete),
            ("terminal", tokens, 207, handed_over),
        ]
        for kind, costs, status, arrived in cases:
            with self.subTest(kind, status=status):
                if kind == "terminal" and h.PLATFORM == "wasi":
                    self.skipTest("not for the WebAssembly module: a device is outside the "
                                  "folder it is started in, and its runtime follows no link there")
                cwd = self.folder()
                path = os.path.join(cwd, "report.txt")
                received = bytearray()
                if kind == "fifo":
                    os.mkfifo(path)
                    reader = threading.Thread(target=self._drain_fifo, args=(path, received), daemon=True)
                    reader.start()
                else:
                    master, slave = terminal.open_raw_pty()
                    self.addCleanup(os.close, master)
                    self.addCleanup(os.close, slave)
                    os.symlink(os.ttyname(slave), path)
                result = h.run(dialogue(2, costs, first="si", name="report"), cwd=cwd)
                if kind == "fifo":
                    reader.join(h.TIMEOUT)
                else:
                    received += self._drain_pty(master)
                self.assertEqual(result.returncode, status)
                self.assertEqual(bytes(received), arrived)

    @staticmethod
    def _drain_fifo(path, received):
        with open(path, "rb") as f:
            received += f.read()

    @staticmethod
    def _drain_pty(master):
        import select
        got = b""
        while select.select([master], [], [], 0.3)[0]:
            got += os.read(master, 4096)
        return got


class FileFaultTest(FolderTestCase):
    """A file that cannot be created or written: the run stops after the last
    cost with the system's error number."""

    def assertStopsAtOpening(self, cwd, typed_name, error):
        result = h.run(b"1\nsi\n" + typed_name + b"\nno\n5\n\n", cwd=cwd)
        self.assertEqual(result.stdout, entry_text(1, save=True) + stop_message(error, "results_open"))
        self.assertEqual(result.returncode, error)

    def test_names_the_system_refuses(self):
        cases = [
            ("missing folder", b"nowhere/r", (), "missing_folder"),
            ("name is a folder", b"d", ("d.txt",), "name_is_folder"),
            # The name ends at no NUL byte: no file "ab" or "ab.txt" is made.
            ("NUL in the name", b"ab\0cd", (), "invalid_name"),
        ]
        for name, typed, folders, fault in cases:
            with self.subTest(name):
                cwd = self.folder()
                for f in folders:
                    os.mkdir(os.path.join(cwd, f))
                self.assertStopsAtOpening(cwd, typed, error_number(fault))
                self.assertEqual(sorted(os.listdir(cwd)), sorted(folders))

    def test_name_length_limit(self):
        # 259 characters with ".txt" are taken; 260 are refused. Folders keep
        # every part of the name short enough for the system.
        cwd = self.folder()
        folders = os.path.join("a" * 120, "b" * 120)
        os.makedirs(os.path.join(cwd, folders))
        stem = folders + os.sep
        at_limit = stem + "c" * (259 - 4 - len(stem))
        self.assertEqual(len(at_limit + ".txt"), 259)
        result = h.run(b"1\nsi\n" + at_limit.encode() + b"\nno\n5\n\n", cwd=cwd)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(listing(cwd), {(at_limit + ".txt").replace(os.sep, "/"): h.fixture("report_n1.out")})
        os.remove(os.path.join(cwd, at_limit + ".txt"))
        self.assertStopsAtOpening(cwd, (at_limit + "c").encode(), error_number("name_too_long"))
        self.assertEqual(listing(cwd), {})

    @h.posix_only("another user and file modes")
    def test_no_permission(self):
        cwd = self.folder()
        locked = os.path.join(cwd, "locked")
        os.mkdir(locked)
        os.chmod(cwd, 0o755)
        os.chmod(locked, 0o555)
        extra = {}
        if os.geteuid() == 0:
            # Root writes anywhere: the run is made by an unprivileged user,
            # who may be unable to start the tool where it was built (a
            # clone in a home folder that only its owner may enter).
            extra = dict(user=h.NOBODY, group=h.NOBODY, extra_groups=[])
            unreachable = h.unreachable_for(h.NOBODY, h.NOBODY, cwd)
            if unreachable:
                self.skipTest("cannot run the tool as another user: " + unreachable)
        try:
            result = h.run(b"1\nsi\nlocked/r\nno\n5\n\n", cwd=cwd, **extra)
        except (PermissionError, OSError) as e:
            self.skipTest("cannot run the tool as another user: %s" % e)
        self.assertEqual(result.stdout, entry_text(1, save=True) +
                         stop_message(error_number("no_permission"), "results_open"))
        self.assertEqual(result.returncode, error_number("no_permission"))
        self.assertEqual(os.listdir(locked), [])

    @h.posix_only("another user and file modes")
    @unittest.skipUnless(os.name == "posix" and os.geteuid() == 0,
                         "needs root, to run the tool as another user")
    def test_no_permission_with_the_tool_in_a_closed_folder(self):
        # The tool in a folder that only root may enter, as in a clone in
        # root's home: the test above cannot start it as the other user,
        # through whatever runs it here (natively, or under an emulator that
        # ends with no word when it cannot open the program), and must skip
        # and say why instead of taking the runner's failure for the tool's
        # answer.
        try:
            subprocess.run(["/bin/true"], user=h.NOBODY, group=h.NOBODY, extra_groups=[], check=True)
        except (OSError, subprocess.CalledProcessError) as e:
            self.skipTest("cannot run a program as another user: %s" % e)
        closed = self.folder()
        os.chmod(closed, 0o700)
        tool = shutil.copy2(os.environ["CENTRO"], closed)
        # The runner's own files that its words name (the module's runner
        # script, which lives with the sources) go to an open folder, as an
        # emulator installed on the system is open: only the tool is closed.
        words = h.emulator()
        if words:
            runner = shutil.which(words[0]) or words[0]
            if subprocess.run(["/bin/sh", "-c", '[ -x "$1" ]', "sh", runner],
                              user=h.NOBODY, group=h.NOBODY, extra_groups=[]).returncode != 0:
                self.skipTest("user %d cannot start the runner %s" % (h.NOBODY, runner))
            shared = self.folder()
            os.chmod(shared, 0o755)
            words = words[:1] + [shutil.copy2(w, shared) if os.path.isabs(w) and os.path.isfile(w) else w
                                 for w in words[1:]]
        environment = dict(os.environ, CENTRO=tool, CENTRO_EMULATOR=shlex.join(words))
        done = subprocess.run(
            [sys.executable, "-m", "unittest", "-v",
             "test_results_file.FileFaultTest.test_no_permission"],
            cwd=os.path.dirname(os.path.abspath(__file__)), env=environment,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=5 * h.TIMEOUT)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, output)
        self.assertIn("skipped 'cannot run the tool as another user: user %d cannot reach %s"
                      % (h.NOBODY, tool), output)

    @h.posix_only("/dev/full")
    @h.native_only("a device is outside the folder it is started in, and its runtime follows no "
                   "link there")
    def test_name_of_a_full_device(self):
        # A character device: the first line end writes out, and fails.
        cwd = self.folder()
        os.symlink("/dev/full", os.path.join(cwd, "x.txt"))
        self.assertStopsAtOpening(cwd, b"x", error_number("disk_full"))

    @h.posix_only("a small tmpfs mounted for the test")
    def test_disk_fills_up(self):
        capacity = 4096
        # Costs "b.1", "b+1.2", ...: the first report exceeds the disk by more
        # than a block, the second by less than one (4119 bytes).
        cases = [("a block", 10, 10), ("the rest at closing", 8, 60)]
        for name, n, base in cases:
            with self.subTest(name):
                cwd = self.folder()
                disk = os.path.join(cwd, "disk")
                os.mkdir(disk)
                mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % capacity, "tmpfs", disk],
                                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                if mounted.returncode != 0:
                    self.skipTest("cannot mount a tmpfs here: %s"
                                  % mounted.stdout.decode(errors="replace").strip())
                self.addCleanup(subprocess.run, ["umount", disk])
                tokens = [["0" if i == j else "%d.%d" % (base + 7 * i + j, j + 1) for j in range(n)]
                          for i in range(n)]
                net = Network(tokens)
                whole = report(net)
                if len(whole) > capacity + 128:
                    # The write of the block after the capacity fails; the
                    # check of the line whose bytes filled that block reports it.
                    end = 0
                    for location, lines in h.report_sections(net):
                        end += len(h.as_bytes(lines))
                        if end >= capacity + 128:
                            break
                    stdout = entry_text(n, save=True)
                else:
                    # Every block fits; the final write of the rest fails,
                    # after the console's final screen.
                    self.assertGreater(len(whole), capacity)
                    location = "results_close"
                    stdout = h.console_output(net, save=True)
                result = h.run(dialogue(n, tokens, first="si", name="disk/r"), cwd=cwd)
                self.assertEqual(result.stdout, stdout + stop_message(error_number("disk_full"), location))
                self.assertEqual(result.returncode, error_number("disk_full"))
                self.assertEqual(listing(disk), {"r.txt": whole[:capacity]})

if __name__ == "__main__":
    unittest.main()
