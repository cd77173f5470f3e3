"""The Windows build, under Wine: its console and the pipes that Windows
makes, the user's regional settings, the results file shared with other
Windows programs and the names that Windows refuses or takes as devices, and
the arithmetic that depends on the floating-point mode."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from unittest import mock

import harness as h
from harness import Network, console_output, dialogue, entry_text, report, stop_message
from platform_errors import error_number

windows_only = unittest.skipUnless(h.PLATFORM == "windows", "a behaviour of the Windows build")


def windows_program(variable):
    """The words that start one of the test suite's own Windows programs."""
    path = os.environ.get(variable)
    if not path:
        raise unittest.SkipTest("%s is not set to the test program" % variable)
    return h.command()[:-1] + [os.path.abspath(path)]


# ---------------------------------------------------------------------------
# The console. A Windows console is a screen, not a byte stream: the console
# host echoes what is typed, turns tabs into blanks, and draws with cursor
# sequences. `rendered` turns what reaches the terminal back into the text on
# the screen; any sequence it does not know stays in, and shows in a failure.

_SEQUENCE = re.compile(rb"\x1b\[(\?25[lh]|K|(\d+)C)")


def rendered(raw):
    def text(match):
        return b" " * int(match.group(2)) if match.group(2) else b""
    return _SEQUENCE.sub(text, raw)


def screen_of(output):
    """The screen that the tool's console bytes give: tabs to the next stop
    of eight columns."""
    return b"\r\n".join(line.expandtabs(8) for line in output.split(b"\r\n"))


def console_for(test):
    """The tool started on a pseudo-terminal, which Wine turns into a Windows
    console: standard input and output are console handles."""
    import terminal

    class Console(terminal.Terminal):

        def rendered_screen(self):
            return rendered(bytes(self.screen))

        def wait_for(self, text, timeout=30):
            """Reads until the rendered screen ends with `text`, then until
            nothing more arrives."""
            deadline = time.monotonic() + timeout
            while not self.rendered_screen().endswith(text):
                if time.monotonic() > deadline or (self.closed and not self._read_once(0)):
                    raise AssertionError("the screen does not end with %r: %r"
                                         % (text, self.rendered_screen()[-300:]))
                self._read_once(0.2)
            self.settle(0.3)
            return self.rendered_screen()

        def type(self, text):
            """Types a line and presses Enter, which a console sends as a
            carriage return."""
            self.send(text + b"\r")

    return Console(test)


@windows_only
class ConsoleTest(unittest.TestCase):

    def test_dialogue_on_the_console(self):
        # Standard output is a console: every prompt is on the screen before
        # the tool waits, although it ends with no line end. Lines typed on a
        # console end with a carriage return and a line feed; the "si" still
        # is a yes, so the intermediate steps are shown.
        tokens = [["0", "2.5"], ["0.5", "0"]]
        answers = [b"2", b"no", b"si"] + [t.encode() for row in tokens for t in row]
        prompts = [b"Nodi : ", b"Salvare i risultati su file (si/no) : ",
                   b"Mostrare passaggi intermedi (si/no) : "] + \
                  [b" Costo[%d,%d] : " % (i + 1, j + 1) for i in range(2) for j in range(2)]
        console = console_for(self)
        expected = screen_of(h.as_bytes(h.BANNER))
        for prompt, answer in zip(prompts, answers):
            if prompt == b" Costo[1,1] : ":
                expected += b"\r\nMatrice dei Costi\r\n\r\n"
            expected += prompt
            self.assertEqual(console.wait_for(prompt), expected)
            console.type(answer)
            expected += answer + b"\r\n"
        net = Network(tokens)
        expected += screen_of(h.as_bytes(h.console_lines_after_entry(net, steps=True)))
        self.assertEqual(console.wait_for(b"nodo : %d\r\n" % (net.centre + 1)), expected)
        self.assertIsNone(console.process.poll(), "ended without waiting for Enter")
        console.type(b"")
        self.assertEqual(console.wait_exit(), 0)


ERROR_NO_DATA = 232


@windows_only
class SystemPipeTest(unittest.TestCase):
    """Standard input and output on pipes that Windows made (CreatePipe), as a
    Windows program that starts the tool gives them."""

    def run_on_pipes(self, stdin, *options):
        words = windows_program("CENTRO_PIPE_RUN") + list(options) + [h.command()[-1]]
        done = subprocess.run(words, input=stdin, stdout=subprocess.PIPE, env=h.environment(),
                              timeout=h.TIMEOUT)
        return done.returncode, done.stdout

    def test_runs_on_system_pipes(self):
        cases = [
            ("whole run", h.fixture("console_detour_steps.in"), h.fixture("console_detour_steps.out")),
            # Once the writer has gone, a read finds a broken pipe: the end of
            # input, after which numbers are 0 and the final pause returns.
            ("input ends early", b"2\nno\n", console_output(Network([["0", "0"], ["0", "0"]]))),
            ("input ends inside the costs", b"2\nno\nno\n7\n8",
             console_output(Network([["7", "8"], ["0", "0"]]))),
        ]
        for name, stdin, expected in cases:
            with self.subTest(name):
                status, out = self.run_on_pipes(stdin)
                self.assertEqual(out, expected)
                self.assertEqual(status, 0)

    def test_output_pipe_without_reader(self):
        # The first block of 128 bytes finds the reader gone: ERROR_NO_DATA,
        # as Windows gives it for its own pipes (Wine reports a host pipe
        # without reader as another error).
        status, _ = self.run_on_pipes(dialogue(2, [["0", "1"], ["2", "0"]]), "--close-output")
        self.assertEqual(status, ERROR_NO_DATA)


# ---------------------------------------------------------------------------
# The decimal separator: the user's regional settings, with the user's own
# changes to them. Wine takes the user's locale from the host's locale
# variables and keeps the user's changes in the registry, both per process
# start; the tests run one process at a time, so no other run sees them.

ITALIAN = "it_IT.UTF-8"
INTERNATIONAL = r"HKCU\Control Panel\International"


@windows_only
@unittest.skipUnless(shutil.which("localedef"), "localedef is missing: no Italian locale")
class DecimalSeparatorTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.locales = tempfile.mkdtemp()
        made = subprocess.run(["localedef", "-i", "it_IT", "-f", "UTF-8",
                               os.path.join(cls.locales, ITALIAN)],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if made.returncode != 0:
            shutil.rmtree(cls.locales)
            raise unittest.SkipTest("localedef could not make %s: %s"
                                    % (ITALIAN, made.stdout.decode(errors="replace")))
        # No change left over from an earlier run.
        cls.reg(["delete", INTERNATIONAL, "/v", "sDecimal", "/f"], cls.italian_user())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales)

    @staticmethod
    def reg(arguments, env):
        """Wine's registry tool, run as the user that `env` gives."""
        return subprocess.run(h.command()[:-1] + ["reg"] + arguments, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, env=h.environment(env), timeout=h.TIMEOUT)

    @classmethod
    def italian_user(cls):
        return {"LOCPATH": cls.locales, "LANG": ITALIAN}

    def change_setting(self, value):
        """The Italian user sets the decimal separator in the regional
        settings, until the test ends."""
        done = self.reg(["add", INTERNATIONAL, "/v", "sDecimal", "/d", value, "/f"],
                        self.italian_user())
        self.assertEqual(done.returncode, 0, done.stdout)
        self.addCleanup(self.reg, ["delete", INTERNATIONAL, "/v", "sDecimal", "/f"], self.italian_user())

    def test_italian_user(self):
        # The console and the file both; no "." of these texts is outside a cost.
        with tempfile.TemporaryDirectory() as cwd:
            result = h.run(h.fixture("report_fractions.in"), cwd=cwd, env=self.italian_user())
            with open(os.path.join(cwd, "report.txt"), "rb") as f:
                self.assertEqual(f.read(), h.fixture("report_fractions.out").replace(b".", b","))
        net = Network(h.fixture_costs("report_fractions.in"))
        self.assertEqual(result.stdout, console_output(net, save=True, sep=","))
        self.assertEqual(result.returncode, 0)

    def test_typed_costs_keep_the_full_stop(self):
        result = h.run(b"1\nno\nno\n1,5\n\n", env=self.italian_user())
        self.assertEqual(result.stdout, entry_text(1) + stop_message(106, "cost_read"))
        self.assertEqual(result.returncode, 106)

    def test_changed_setting(self):
        # The setting as changed by the user, in the ANSI code page (1252 for
        # an Italian user); a character that it lacks is its default "?",
        # once, also for a character beyond U+FFFF.
        cases = [
            ("\u00b7", b"\xb7"),       # middle dot, in code page 1252
            ("\u066b", b"?"),          # Arabic decimal separator, not in it
            ("\U0001d7d8", b"?"),      # one character, two UTF-16 units
            ("ab", b"."),              # not one character
            ("", b"."),
        ]
        for value, separator in cases:
            with self.subTest(value=value):
                self.change_setting(value)
                with tempfile.TemporaryDirectory() as cwd:
                    result = h.run(b"1\nsi\nr\nno\n2.5\n\n", cwd=cwd, env=self.italian_user())
                    with open(os.path.join(cwd, "r.txt"), "rb") as f:
                        written = f.read()
                net = Network([["2.5"]])
                # A NUL stands for the separator's bytes in the expected texts.
                self.assertEqual(result.stdout,
                                 console_output(net, save=True, sep="\0").replace(b"\0", separator))
                self.assertEqual(written, report(net, sep="\0").replace(b"\0", separator))
                self.assertEqual(result.returncode, 0)


# ---------------------------------------------------------------------------
# Sums rounded twice: to the 64-bit significand, then to a double. With the
# 53-bit significand of Windows' convention they would be rounded once. Both
# builds must give these bytes, so the test runs on either.

def rounded_once(a, b):
    return h.to_double(a + b)


class TwiceRoundedArithmeticTest(unittest.TestCase):

    def test_sums_rounded_twice(self):
        # 2^48 + (2^-5 + 2^-57): to 64 bits the 2^-57 goes, and 2^48 + 2^-5
        # lies halfway between two doubles, so it goes to the even 2^48; one
        # rounding would give 2^48 + 2^-4, which shows as ".0625".
        small, large = "0.03125000000000001", "281474976710656"
        cases = [
            # A detour through node 1 and a row sum: [2][2] becomes 2^48.
            ("detour and row sum", [[small, large], [small, "1e15"]], True),
            # Both totals are 2^48: the tie keeps node 1. Rounded once,
            # node 1's total would be larger and node 2 would be chosen.
            ("choice of the centre", [[small, large], ["0", "0"]], False),
        ]
        for name, tokens, steps in cases:
            with self.subTest(name):
                net = Network(tokens)
                expected = console_output(net, steps=steps)
                with mock.patch.object(h, "add", rounded_once):
                    self.assertNotEqual(console_output(Network(tokens), steps=steps), expected)
                result = h.run(dialogue(2, tokens, second="si" if steps else "no"))
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.returncode, 0)


# ---------------------------------------------------------------------------
# The results file.

ONE_NODE_RUN = b"1\nsi\nreport\nno\n5\n\n"


class FolderTestCase(unittest.TestCase):

    def folder(self):
        path = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def hold(self, path, access, share):
        """Another program opens `path` with the access and the sharing given
        (as letters: r read, w write; "-" shares nothing) and keeps it open;
        the function returned lets it go."""
        holder = subprocess.Popen(windows_program("CENTRO_HOLD_FILE") + [path, access, share],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=h.environment())

        def let_go():
            if holder.returncode is None:
                holder.stdin.close()
                holder.stdout.close()
                holder.wait(h.TIMEOUT)

        self.addCleanup(let_go)
        line = holder.stdout.readline()
        if line != b"held\r\n":
            self.fail("the other program could not open %s: status %s"
                      % (path, holder.wait(h.TIMEOUT)))
        return let_go

    def try_open(self, path, access, share):
        """Another program opens `path` and closes it again: 0, or the system's
        error number."""
        return subprocess.run(windows_program("CENTRO_HOLD_FILE") + [path, access, share],
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              env=h.environment(), timeout=h.TIMEOUT).returncode


@windows_only
class SharingTest(FolderTestCase):
    """The file is opened for writing only, and while it is open others may
    read it but not write it."""

    OLD = b"an earlier report\r\n"

    def test_file_held_by_another_program(self):
        # The other program's access and sharing; whether the tool can create
        # the file next to it. The tool needs others to let it write, and it
        # lets others read, never write.
        cases = [
            ("rw", "-", error_number("held_open")),
            ("r", "r", error_number("held_open")),
            ("r", "rw", 0),
            ("w", "rw", error_number("held_open")),
        ]
        for access, share, error in cases:
            with self.subTest(access=access, share=share):
                cwd = self.folder()
                path = os.path.join(cwd, "report.txt")
                with open(path, "wb") as f:
                    f.write(self.OLD)
                let_go = self.hold(path, access, share)
                result = h.run(ONE_NODE_RUN, cwd=cwd)
                if error:
                    self.assertEqual(result.stdout,
                                     entry_text(1, save=True) + stop_message(error, "results_open"))
                    self.assertEqual(result.returncode, error)
                    expected = self.OLD
                else:
                    self.assertEqual(result.returncode, 0)
                    expected = h.fixture("report_n1.out")
                let_go()
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), expected)

    def test_others_while_the_tool_writes(self):
        # The console output is far larger than a pipe holds, and nobody
        # reads it: the tool stops in a console write with the file open.
        n = 40
        tokens = [["0" if i == j else "1" for j in range(n)] for i in range(n)]
        cwd = self.folder()
        path = os.path.join(cwd, "report.txt")
        tool = h.start(cwd=cwd)
        self.addCleanup(tool.wait, h.TIMEOUT)
        self.addCleanup(tool.kill)
        tool.stdin.write(dialogue(n, tokens, first="si", name="report", second="si"))
        tool.stdin.close()
        deadline = time.monotonic() + h.TIMEOUT
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "the file was never created")
            time.sleep(0.05)
        # Reading is let in, even by a program that lets others only write:
        # the tool does not read its file. Writing is not.
        self.assertEqual(self.try_open(path, "r", "rw"), 0)
        self.assertEqual(self.try_open(path, "r", "w"), 0)
        self.assertEqual(self.try_open(path, "w", "rw"), error_number("held_open"))
        self.assertEqual(self.try_open(path, "r", "r"), error_number("held_open"))
        out = tool.stdout.read()
        tool.stdout.close()
        self.assertEqual(tool.wait(h.TIMEOUT), 0)
        net = Network(tokens)
        self.assertEqual(out, console_output(net, save=True, steps=True))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), report(net))


@windows_only
class WindowsNamesTest(FolderTestCase):

    def test_characters_that_windows_refuses_in_names(self):
        # Each of these is an ordinary file name on a POSIX system.
        for typed in (b"a?b", b"a*b", b"a<b", b"a>b", b'a"b', b"a|b"):
            with self.subTest(typed):
                cwd = self.folder()
                result = h.run(b"1\nsi\n" + typed + b"\nno\n5\n\n", cwd=cwd)
                error = error_number("invalid_name")
                self.assertEqual(result.stdout,
                                 entry_text(1, save=True) + stop_message(error, "results_open"))
                self.assertEqual(result.returncode, error)
                self.assertEqual(os.listdir(cwd), [])

    def test_device_name(self):
        # "NUL.txt" names the null device, whatever the extension: the run
        # completes and no file is made.
        for typed in (b"NUL", b"nul"):
            with self.subTest(typed):
                cwd = self.folder()
                result = h.run(b"1\nsi\n" + typed + b"\nno\n5\n\n", cwd=cwd)
                self.assertEqual(result.stdout, console_output(Network([["5"]]), save=True))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(os.listdir(cwd), [])

    def test_typed_name_is_in_the_ansi_code_page(self):
        # The typed bytes are characters of code page 1252 (the code page of
        # the default user): 0xE9 is "é", and the two bytes of a UTF-8 "é"
        # are two characters. The host stores the names in UTF-8.
        host_names_in_utf8 = {"LANG": "C.UTF-8"}
        cases = [
            (b"caf\xe9", "café.txt"),
            (b"caf\xc3\xa9", "caf\u00c3\u00a9.txt"),
        ]
        for typed, name in cases:
            with self.subTest(typed):
                cwd = self.folder()
                result = h.run(b"1\nsi\n" + typed + b"\nno\n5\n\n", cwd=cwd,
                               env=host_names_in_utf8)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(os.listdir(cwd.encode()), [name.encode("utf-8")])
                with open(os.path.join(cwd, name), "rb") as f:
                    self.assertEqual(f.read(), h.fixture("report_n1.out"))


if __name__ == "__main__":
    unittest.main()
