"""A run that shows nothing between the passes takes them all at once, in the
blocked order and on every processor the process may use; one that shows
every pass takes them one by one. The same matrix must give the same final
screen either way, and on one processor or on all, byte for byte."""

import os
import random
import unittest

import harness as h

FINAL_SCREEN = b"\r\nMatrice dei minimi Costi\r\n"


def two_decimals_of_one_to_eight_digits(rng):
    """A cost whose detour sums often need more than 64 bits."""
    low = 10 ** rng.randrange(8)
    cents = low + rng.randrange(9 * low)
    return "%d.%02d" % (cents // 100, cents % 100)


def whole(rng):
    return str(rng.randint(1, 999))


class BlockedOrderTest(unittest.TestCase):

    def test_the_same_final_screen_with_and_without_the_steps(self):
        # Larger than a block of pivots, so that the strips and the interior
        # of the blocked order all take part; the diagonal of the whole
        # costs is not zero.
        n = 150
        cases = [
            ("two decimals of 1 to 8 digits", two_decimals_of_one_to_eight_digits, False),
            ("whole costs, diagonal not zero", whole, True),
        ]
        for name, cost, with_diagonal in cases:
            with self.subTest(name):
                rng = random.Random(2009)
                costs = [["0" if i == j and not with_diagonal else cost(rng) for j in range(n)]
                         for i in range(n)]
                at_once = h.run(h.dialogue(n, costs, second="no"))
                step_by_step = h.run(h.dialogue(n, costs, second="si"))
                self.assertEqual(at_once.returncode, 0)
                self.assertEqual(step_by_step.returncode, 0)
                entry = h.entry_text(n)
                self.assertEqual(at_once.stdout[:len(entry)], entry)
                final = at_once.stdout[len(entry):]
                self.assertTrue(final.startswith(FINAL_SCREEN))
                # The screen with the steps ends with the same final screen,
                # after the block of the last pivot.
                self.assertTrue(step_by_step.stdout.endswith(final))
                last_block = b"\r\nNodo in esame :%d\r\n\r\n" % n
                before_final = step_by_step.stdout[:-len(final)]
                self.assertIn(last_block, before_final[-(n * n * 12):])

    @h.posix_only("the processor affinity of a Linux process")
    @unittest.skipUnless(hasattr(os, "sched_setaffinity") and len(os.sched_getaffinity(0)) > 1,
                         "needs more than one processor")
    def test_the_same_final_screen_on_one_processor_and_on_all(self):
        # Large enough for the passes to take every processor the process may
        # run on; limited to one, they start no thread.
        n = 700
        rng = random.Random(582940)
        costs = [["0" if i == j else two_decimals_of_one_to_eight_digits(rng) for j in range(n)]
                 for i in range(n)]
        stdin = h.dialogue(n, costs)
        on_all = h.run(stdin)
        first = min(os.sched_getaffinity(0))
        on_one = h.run(stdin, preexec_fn=lambda: os.sched_setaffinity(0, {first}))
        self.assertEqual(on_all.returncode, 0)
        self.assertEqual(on_one.returncode, 0)
        self.assertIn(FINAL_SCREEN, on_all.stdout)
        self.assertEqual(on_one.stdout, on_all.stdout)


if __name__ == "__main__":
    unittest.main()
