"""Whole console runs: transcripts, reading rules, and runs that stop."""

import tempfile
import unittest

import harness as h
from harness import Network, console_output, dialogue, entry_text, questions_text, stop_message


class TranscriptTest(unittest.TestCase):
    """Standard output of complete runs, byte for byte."""

    def test_fixture_transcripts(self):
        # Written out by hand from the dialogue and the screens; stdout both
        # as a pipe and as a regular file (output leaves in blocks, but the
        # bytes are the same).
        for name in ("console_detour_steps", "console_fractions"):
            stdin = h.fixture(name + ".in")
            expected = h.fixture(name + ".out")
            with self.subTest(name, stdout="pipe"):
                result = h.run(stdin)
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.returncode, 0)
            with self.subTest(name, stdout="file"), tempfile.TemporaryFile() as out:
                result = h.run(stdin, stdout=out)
                out.seek(0)
                self.assertEqual(out.read(), expected)
                self.assertEqual(result.returncode, 0)

    def test_values_at_the_limits_of_what_can_be_shown(self):
        cases = [
            # The largest amount that can be written, as cell and as sums.
            ("largest writable", [["922337203685477.5"]], False),
            # Typed 1e15 is replaced by the cheaper path 1 + 1 before any
            # screen shows it.
            ("1e15 never shown", [["0", "1e15", "1"], ["1", "0", "1"], ["1", "1", "0"]], False),
            # A diagonal lowered by a round trip, negative costs forming a
            # cycle: shown without complaint.
            ("diagonal lowered", [["5", "1"], ["1", "0"]], True),
            ("negative cycle", [["0", "-2", "1"], ["1", "0", "-1"], ["1", "1", "0"]], True),
        ]
        for name, tokens, steps in cases:
            with self.subTest(name):
                net = Network(tokens)
                result = h.run(dialogue(len(tokens), tokens, second="si" if steps else "no"))
                self.assertEqual(result.stdout, console_output(net, steps=steps))
                self.assertEqual(result.returncode, 0)


class ReadingRulesTest(unittest.TestCase):
    """How typed lines are taken, seen through whole runs: each input must give
    the run of the listed node count, answers and costs."""

    def test_answers_and_numbers(self):
        zeros = lambda n: [["0"] * n for _ in range(n)]
        cases = [
            # description, input bytes, (costs, save, steps)
            ("'si ' is no", b"1\nsi \nsi \n5\n\n", ([["5"]], False, False)),
            ("'SI' is no", b"1\nSI\nSi\n5\n\n", ([["5"]], False, False)),
            ("' si' is no", b"1\n si\n si\n5\n\n", ([["5"]], False, False)),
            ("lone CR inside the answer is dropped", b"1\nno\ns\ri\n5\n\n", ([["5"]], False, True)),
            ("CR LF line ends", b"1\r\nno\r\nsi\r\n5\r\n\r\n", ([["5"]], False, True)),
            ("'12 13' gives 12", b"12 13\n", (zeros(12), False, False)),
            # If " x" were left for the next question it would be the first
            # answer, and "si" would fall to the second question.
            ("rest of the count line is discarded", b"1 x\nno\nsi\n5\n\n", ([["5"]], False, True)),
            ("rest of a cost line is discarded", b"2\nno\nno\n1 2\n3\n4 5 6\n7\n\n",
             ([["1", "3"], ["4", "7"]], False, False)),
            ("empty lines before a number", b"\n\n \t\n1\nno\nno\n\n\n5\n\n", ([["5"]], False, False)),
            ("hexadecimal count", b"$2\nno\nno\n1\n2\n3\n4\n\n", ([["1", "2"], ["3", "4"]], False, False)),
            # Byte 26 after the count: the count is 1, the first answer is
            # empty (the byte is removed), "2" goes with the rest of that line.
            ("Ctrl+Z after the count", b"1\x1a2\nsi\n5\n\n", ([["5"]], False, True)),
            ("Ctrl+Z inside an answer", b"1\nno\ns\x1ai\n5\n\n", ([["5"]], False, False)),
            ("0e6000 reads 0", b"1\nno\nno\n0e6000\n\n", ([["0"]], False, False)),
            ("1e-400 reads 0", b"1\nno\nno\n1e-400\n\n", ([["0"]], False, False)),
            ("cost forms", b"2\nno\nno\n.5\n5.\n-2.5e-1\n1E3\n\n",
             ([["0.5", "5"], ["-0.25", "1000"]], False, False)),
            # A cost token ends after 64 bytes: these 64 say 0, and the digit
            # "1" after them is discarded with the rest of the line.
            ("cost token of more than 64 bytes", b"1\nno\nno\n0." + b"0" * 62 + b"1111\n\n",
             ([["0"]], False, False)),
        ]
        for name, stdin, (tokens, save, steps) in cases:
            with self.subTest(name):
                result = h.run(stdin)
                self.assertEqual(result.stdout, console_output(Network(tokens), save, steps))
                self.assertEqual(result.returncode, 0)

    def test_input_that_ends_early(self):
        # From a file, so that nothing could wait: after the end every number
        # is 0, every text empty, and the final pause returns at once.
        cases = [
            ("count only", b"2\n", [["0", "0"], ["0", "0"]]),
            ("no line end at all", b"1", [["0"]]),
            ("ends inside the costs", b"2\nno\nno\n7\n8", [["7", "8"], ["0", "0"]]),
            ("ends at the final pause", b"1\nno\nno\n3\n", [["3"]]),
        ]
        for name, stdin, tokens in cases:
            with self.subTest(name), tempfile.TemporaryFile() as f:
                f.write(stdin)
                f.seek(0)
                result = h.run(f)
                self.assertEqual(result.stdout, console_output(Network(tokens)))
                self.assertEqual(result.returncode, 0)


class RunStopTest(unittest.TestCase):
    """Runs that stop: the whole stdout, which ends with the run-stop line,
    and the exit status."""

    def assertStops(self, stdin, stdout, error):
        result = h.run(stdin)
        self.assertEqual(result.stdout, stdout)
        self.assertEqual(result.returncode, error)

    def test_malformed_node_count(self):
        # The run stops before the first question: nothing typed after the
        # token ("si" here) is taken as an answer.
        before = h.as_bytes(h.BANNER) + b"Nodi : "
        for token in (b"3.0", b"1e1", b"3x", b"2147483648", b"--1", b"$", b"$123456789", b"1,5"):
            with self.subTest(token):
                self.assertStops(token + b" si\nsi\nr\nno\n1\n\n",
                                 before + stop_message(106, "node_count_read"), 106)

    def test_malformed_cost(self):
        for token in (b"1,5", b"e", b"1e", b"1e+", b"1.2.3", b"inf", b"nan", b"0x10", b"+", b"1-"):
            with self.subTest(token):
                self.assertStops(b"1\nno\nno\n" + token + b"\n\n",
                                 entry_text(1) + stop_message(106, "cost_read"), 106)
        with self.subTest("third cell"):
            self.assertStops(b"2\nno\nno\n1\n2\n1.2.3 x\n4\n\n",
                             entry_text(2, cells=3) + stop_message(106, "cost_read"), 106)

    def test_node_counts_that_cannot_be_allocated(self):
        cases = [
            (b"0", 201), (b"-1", 201), (b"$FFFFFFFF", 201), (b"-2147483648", 201),
            # 32 zeros end the token; the "5" is discarded: the count is 0.
            (b"0" * 32 + b"5", 201),
            # N x N doubles beyond any size that can be expressed.
            (b"2147483647", 201),
            # Expressible, but far more memory than there is.
            (b"100000000", 203),
        ]
        for count, error in cases:
            with self.subTest(count):
                # Stops right after the second question, before "Matrice dei Costi".
                self.assertStops(count + b"\nsi\nname\nsi\n1\n\n",
                                 questions_text(save=True) + stop_message(error, "allocation"), error)

    def test_results_beyond_the_range_of_a_double(self):
        cases = [
            ("typed 1e400", b"1\nno\nno\n1e400 rest\n\n", entry_text(1), "cost_range"),
            ("typed -1e400", b"2\nno\nno\n1\n-1e400\n3\n4\n\n", entry_text(2, cells=2), "cost_range"),
            ("typed 1e6000", b"1\nno\nno\n1e6000\n\n", entry_text(1), "cost_range"),
            ("typed just above the largest double", b"1\nno\nno\n1.7976931348623159e308\n\n",
             entry_text(1), "cost_range"),
            # Shown with intermediate steps asked: the pass stops before its display.
            ("detour 1.7e308 + 1.7e308", b"2\nno\nsi\n0\n1.7e308\n1.7e308\n0\n\n", entry_text(2), "pivot_pass"),
            ("row sum", b"2\nno\nno\n1e308\n1e308\n0\n0\n\n", entry_text(2), "sums"),
            ("column sum", b"2\nno\nno\n1e308\n0\n1e308\n0\n\n", entry_text(2), "sums"),
            ("node total", b"1\nno\nno\n1e308\n\n", entry_text(1), "centre"),
        ]
        for name, stdin, before, location in cases:
            with self.subTest(name):
                self.assertStops(stdin, before + stop_message(205, location), 205)

    def test_value_that_cannot_be_shown(self):
        final_heading = b"\r\nMatrice dei minimi Costi\r\n\r\n"
        cases = [
            ("cell 1e15", b"1\nno\nno\n1e15\n\n", entry_text(1) + final_heading, "final_screen"),
            ("next double above the largest amount", b"1\nno\nno\n922337203685477.625\n\n",
             entry_text(1) + final_heading, "final_screen"),
            ("-1e15", b"1\nno\nno\n-1e15\n\n", entry_text(1) + final_heading, "final_screen"),
            # The first row is handed over; the row holding 1e15 is not begun.
            ("second row", b"2\nno\nno\n0\n1\n1e15\n0\n\n",
             entry_text(2) + final_heading + b"\t0\t1\t : 1\r\n", "final_screen"),
            # Every cell can be shown, the row sum 1e15 cannot.
            ("row sum", b"2\nno\nno\n5e14\n5e14\n0\n0\n\n", entry_text(2) + final_heading, "final_screen"),
            ("column sums line", b"2\nno\nno\n5e14\n0\n5e14\n0\n\n",
             entry_text(2) + final_heading + b"\t500000000000000\t0\t : 500000000000000\r\n"
             b"\t500000000000000\t0\t : 500000000000000\r\n\r\n", "final_screen"),
            ("intermediate display", b"2\nno\nsi\n0\n1\n1e15\n0\n\n",
             entry_text(2) + b"\r\nNodo in esame :1\r\n\r\n\t0\t1\r\n", "pivot_display"),
        ]
        for name, stdin, before, location in cases:
            with self.subTest(name):
                self.assertStops(stdin, before + stop_message(207, location), 207)


if __name__ == "__main__":
    unittest.main()
