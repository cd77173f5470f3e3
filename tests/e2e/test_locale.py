"""The decimal separator of cost texts, taken from the user's locale."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import harness as h
from harness import entry_text, stop_message

# Every category of it_IT, with the decimal point replaced.
_LOCALE_SOURCE = "".join(
    '%s\ncopy "it_IT"\nEND %s\n' % (c, c) for c in (
        "LC_IDENTIFICATION", "LC_CTYPE", "LC_COLLATE", "LC_MONETARY", "LC_TIME", "LC_MESSAGES",
        "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT")
) + 'LC_NUMERIC\ndecimal_point "<U066B>"\nthousands_sep ""\ngrouping -1\nEND LC_NUMERIC\n'

ARABIC_SEPARATOR = "\u066b".encode("utf-8")  # one character, two bytes


# The compiled locale files are read by the tool's C library, in its
# machine's byte order (which an emulated build may not share with the
# machine running the tests).
_BIG_ENDIAN = h.target_byte_order() == "big"


def _localedef(folder, source, name):
    order = "--big-endian" if _BIG_ENDIAN else "--little-endian"
    done = subprocess.run(["localedef", order, "-i", source, "-f", "UTF-8", os.path.join(folder, name)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise unittest.SkipTest("localedef could not make %s: %s" % (name, done.stdout.decode(errors="replace")))


def _two_character_point(folder):
    """A copy of it_IT.UTF-8 whose decimal point is ",," (localedef refuses a
    decimal point of more than one character, so the compiled LC_NUMERIC is
    edited: its decimal point ",", then thousands separator "." become ",,"
    and the empty text)."""
    target = os.path.join(folder, "two_point.UTF-8")
    shutil.copytree(os.path.join(folder, "it_IT.UTF-8"), target)
    path = os.path.join(target, "LC_NUMERIC")
    with open(path, "rb") as f:
        data = bytearray(f.read())
    point, thousands = struct.unpack_from(">2I" if _BIG_ENDIAN else "<2I", data, 8)
    if (thousands != point + 2 or data[point:point + 4] != b",\0.\0"):
        raise unittest.SkipTest("LC_NUMERIC of it_IT has an unknown layout; no two-character decimal point")
    data[point:point + 4] = b",,\0\0"
    with open(path, "wb") as f:
        f.write(data)
    return "two_point.UTF-8"


@h.posix_only("locales made with localedef")
@h.native_only("its separator is handed in by the page, not read from a locale (tests/web)")
@unittest.skipUnless(shutil.which("localedef"), "localedef is missing: no locale can be made for these tests")
class DecimalSeparatorTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        _localedef(cls.folder, "it_IT", "it_IT.UTF-8")
        source = os.path.join(cls.folder, "arabic_point.src")
        with open(source, "w") as f:
            f.write(_LOCALE_SOURCE)
        _localedef(cls.folder, source, "arabic_point.UTF-8")
        cls.two_point = _two_character_point(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def locale_env(self, **variables):
        env = {"LOCPATH": self.folder}
        env.update(variables)
        return env

    def assertRunWritesSeparator(self, env, separator):
        """The console transcript and the report of a run with fractions,
        with every decimal point written as `separator`."""
        with tempfile.TemporaryDirectory() as cwd:
            result = h.run(h.fixture("report_fractions.in"), cwd=cwd, env=env)
            with open(os.path.join(cwd, "report.txt"), "rb") as f:
                written = f.read()
        # Neither text holds a "." other than in a cost.
        expected_report = h.fixture("report_fractions.out").replace(b".", separator)
        self.assertEqual(written, expected_report)
        fixture_net = h.Network(h.fixture_costs("report_fractions.in"))
        self.assertEqual(result.stdout, h.console_output(fixture_net, save=True, sep=separator.decode()))
        self.assertEqual(result.returncode, 0)

    def test_comma_locale(self):
        self.assertRunWritesSeparator(self.locale_env(LANG="it_IT.UTF-8"), b",")

    def test_which_variable_decides(self):
        it = "it_IT.UTF-8"
        cases = [
            (dict(LANG=it), ","),
            (dict(LANG=it, LC_ALL="C"), "."),
            (dict(LANG="C", LC_NUMERIC=it), ","),
            (dict(LANG=it, LC_NUMERIC="C"), "."),
            (dict(LC_NUMERIC="C", LC_ALL=it), ","),
            (dict(LC_NUMERIC=it, LC_ALL="C"), "."),
            # An empty variable counts as unset.
            (dict(LC_ALL="", LANG=it), ","),
            # A locale that does not exist gives no setting.
            (dict(LANG="xx_XX.UTF-8"), "."),
        ]
        for variables, separator in cases:
            with self.subTest(**variables):
                result = h.run(b"1\nno\nno\n2.5\n\n", env=self.locale_env(**variables))
                self.assertEqual(result.stdout, h.console_output(h.Network([["2.5"]]), sep=separator))

    def test_two_character_decimal_point_gives_full_stop(self):
        self.assertRunWritesSeparator(self.locale_env(LANG=self.two_point), b".")

    def test_multibyte_separator_is_used_as_is(self):
        self.assertRunWritesSeparator(self.locale_env(LANG="arabic_point.UTF-8"), ARABIC_SEPARATOR)

    def test_typed_costs_use_the_full_stop_whatever_the_locale(self):
        result = h.run(b"1\nno\nno\n1,5\n\n", env=self.locale_env(LANG="it_IT.UTF-8"))
        self.assertEqual(result.stdout, entry_text(1) + stop_message(106, "cost_read"))
        self.assertEqual(result.returncode, 106)



@h.posix_only("locales made with localedef and an address-space limit")
@unittest.skipUnless(shutil.which("localedef"), "localedef is missing: no locale can be made for these tests")
@unittest.skipIf(os.environ.get("CENTRO_SANITIZED") == "1",
                 "a sanitized build reserves far more address space than the limits")
@unittest.skipIf(h.user_mode_qemu(),
                 "under the emulator's bound on the address space (-R) the program starts only "
                 "with room for a locale's data to spare: no limit refuses the data")
class LocaleUnderAddressSpaceLimitTest(unittest.TestCase):
    """A locale whose data cannot be mapped for lack of address space is
    not taken for one that is not installed: every limit gives the run with
    the locale's own separator or a stop with 203 before anything is shown,
    never a run with "."."""

    INPUT = b"2\nno\nno\n0\n2.5\n1\n0\n\n"
    NETWORK = h.Network([["0", "2.5"], ["1", "0"]])
    STEP = 64 << 10
    # Above the least limit at which the tool starts: more than the data
    # of one locale and the run need.
    SPAN = 10 << 20

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        _localedef(cls.folder, "it_IT", "it_IT.UTF-8")
        source = os.path.join(cls.folder, "arabic_point.src")
        with open(source, "w") as f:
            f.write(_LOCALE_SOURCE)
        _localedef(cls.folder, source, "arabic_point.UTF-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def run_limited(self, limit, locale):
        process = h.start(env={"LOCPATH": self.folder, "LANG": locale}, stderr=subprocess.PIPE,
                          **h.address_space_limit(limit))
        out, _ = process.communicate(self.INPUT, timeout=h.TIMEOUT)
        return process.returncode, out

    def least_starting_limit(self):
        """The least limit (to a step) at which the tool writes anything, in
        the C locale."""
        low, high = 1 << 20, 512 << 20
        if not self.run_limited(high, "C")[1]:
            self.skipTest("the tool does not start within %d bytes of address space" % high)
        while high - low > self.STEP:
            middle = (low + high) // 2
            if self.run_limited(middle, "C")[1]:
                high = middle
            else:
                low = middle
        return high

    def assertRunOrMemoryStop(self, status, out, full):
        """The whole run, or a stop with 203 after a beginning of it: at the
        regional settings with nothing before it, or at a later check."""
        if (status, out) == (0, full):
            return
        self.assertEqual(status, 203, out)
        line = out[-len(stop_message(203, "regional_settings")):]
        self.assertRegex(line, rb"^Runtime error 203 at [0-9A-F]{8}\r\n$")
        shown = out[:-len(line)]
        if line == stop_message(203, "regional_settings"):
            self.assertEqual(shown, b"")
        else:
            self.assertEqual(shown, full[:len(shown)])

    def test_every_limit_gives_the_separator_or_a_stop(self):
        start = self.least_starting_limit()
        outcomes = {}
        for locale, separator in (("it_IT.UTF-8", ","), ("arabic_point.UTF-8", "\u066b"),
                                  ("xx_XX.UTF-8", ".")):
            full = h.console_output(self.NETWORK, sep=separator)
            seen = outcomes[locale] = []
            for limit in range(start, start + self.SPAN, self.STEP):
                status, out = self.run_limited(limit, locale)
                if out == b"" and status != 0:
                    continue  # the system could not even start the program
                with self.subTest(locale=locale, limit=limit):
                    self.assertRunOrMemoryStop(status, out, full)
                seen.append((limit, (status, out) == (0, full)))
        for locale in ("it_IT.UTF-8", "arabic_point.UTF-8"):
            with self.subTest(locale=locale):
                runs = [limit for limit, ran in outcomes[locale] if ran]
                # The limits reach from too little for the locale's data to
                # enough for all of it.
                self.assertTrue(runs, "no limit was enough for the run")
                self.assertLess(outcomes[locale][0][0], runs[0], "no limit was too little")
                # A locale that is not installed needs no data: wherever an
                # installed one runs, so does it, with ".".
                absent_runs = {limit for limit, ran in outcomes["xx_XX.UTF-8"] if ran}
                self.assertLessEqual(set(runs), absent_runs)


if __name__ == "__main__":
    unittest.main()
