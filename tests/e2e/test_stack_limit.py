"""Runs on a main thread whose stack the user has limited to 32 KiB (ulimit -s
32): no frame of the tool is larger than 4 KiB, so every run gives the bytes
it gives without the limit, in the per-pass order and in the blocked order,
on one thread and on a team of them."""

import os
import random
import resource
import subprocess
import tempfile
import unittest

import harness as h

STACK_BYTES = 32 << 10


def limit_stack():
    hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
    resource.setrlimit(resource.RLIMIT_STACK, (STACK_BYTES, hard))


def costs(n, seed):
    rng = random.Random(seed)
    return [["0" if i == j else "%d.%02d" % (rng.randrange(1, 1000), rng.randrange(100))
             for j in range(n)] for i in range(n)]


@h.posix_only("a stack limit set with setrlimit")
@h.native_only("its stack is its own, of a size fixed when it is linked; a limit on its "
               "runtime's stack does not reach it")
@unittest.skipIf(os.environ.get("CENTRO_SANITIZED") == "1",
                 "the sanitizers add their own room to every frame")
class StackLimitTest(unittest.TestCase):

    def test_the_limit_holds_in_the_child(self):
        limited = subprocess.run(["sh", "-c", "ulimit -s"], capture_output=True,
                                 preexec_fn=limit_stack, timeout=h.TIMEOUT)
        self.assertEqual(limited.stdout, b"%d\n" % (STACK_BYTES >> 10))

    def check_same_run(self, n, first="no", second="no"):
        """The run with and without the limit: the same status, console
        bytes and report."""
        outcomes = []
        for limited in (False, True):
            with tempfile.TemporaryDirectory() as folder:
                stdin = h.dialogue(n, costs(n, n), first=first, name="report", second=second)
                extra = {"preexec_fn": limit_stack} if limited else {}
                result = h.run(stdin, cwd=folder, **extra)
                report = None
                if first == "si":
                    with open(os.path.join(folder, "report.txt"), "rb") as f:
                        report = f.read()
                outcomes.append((result.returncode, result.stdout, report))
        unlimited, limited = outcomes
        self.assertEqual(unlimited[0], 0)
        self.assertIn(b"Centro di distribuzione da mettere nel nodo : ", unlimited[1])
        self.assertEqual(limited[0], unlimited[0], "exit status under ulimit -s 32")
        self.assertTrue(limited[1] == unlimited[1], "console bytes under ulimit -s 32")
        self.assertTrue(limited[2] == unlimited[2], "report under ulimit -s 32")

    def test_one_node(self):
        for first, second in (("no", "no"), ("si", "si")):
            with self.subTest(report=first, steps=second):
                self.check_same_run(1, first, second)

    def test_three_hundred_nodes_at_once_and_pass_by_pass(self):
        # All passes at once go in the blocked order; shown pass by pass,
        # one at a time.
        for second in ("no", "si"):
            with self.subTest(steps=second):
                self.check_same_run(300, second=second)

    @unittest.skipUnless(len(os.sched_getaffinity(0)) > 1 if hasattr(os, "sched_getaffinity") else False,
                         "needs more than one processor")
    def test_a_team_of_threads(self):
        # Large enough for the blocked order to share its work among a team
        # (up to three members here), whose threads have stacks of their own.
        self.check_same_run(600)


if __name__ == "__main__":
    unittest.main()
