"""A report that meets the process's file-size limit (prlimit --fsize): the
write that crosses the limit stops the run through the run stop with the
system's error number, never a signal, and the report keeps exactly the
whole 128-byte blocks written before it, even when the system took part of
that write."""

import os
import select
import shutil
import signal
import subprocess
import tempfile
import unittest

import harness as h
from harness import Network, dialogue, entry_text, pivot_block, stop_message
from platform_errors import error_number

# Four nodes, the report and the steps: the console shows every pivot block
# just before the report receives it, so the console bytes at the stop tell
# which block was being written.
TOKENS = [["0", "0.1", "7.25", "3.3333"], ["0.2", "0", "0.7", "12.5"],
          ["2.125", "0.0625", "0", "0.45"], ["1.1", "9.99", "0.03125", "0"]]

PRLIMIT = shutil.which("prlimit")


def stop_point(net, limit):
    """Where the run must stop under `limit`, as (location, console bytes
    before the stop line); None when the whole report fits. The block that
    crosses the limit is written when the line holding its last byte is
    handed over; the rest after the final screen is written at closing."""
    full = h.report(net)
    if limit >= len(full):
        return None
    block_end = (limit // 128 + 1) * 128
    console = entry_text(net.n, save=True)
    if block_end > len(full):
        return "results_close", h.console_output(net, save=True, steps=True)
    end = 0
    pivot = 0
    for location, lines in h.report_sections(net):
        end += len(h.as_bytes(lines))
        if location == "results_pivot_block":
            console += h.as_bytes(pivot_block(net, pivot, "."))
            pivot += 1
        if end >= block_end:
            return location, console
    raise AssertionError("no section holds byte %d" % block_end)


@h.posix_host("prlimit")
@unittest.skipIf(PRLIMIT is None, "prlimit (util-linux) is not installed")
class FileSizeLimitTest(unittest.TestCase):

    def setUp(self):
        if h.PLATFORM == "windows":
            # The emulator's server running before the limited runs start
            # (the limit is set on the tool's process once it runs, so that
            # neither the emulator's start nor a server it starts meets it).
            self.assertEqual(h.run(b"0\n").returncode, 201)

    def run_limited(self, cwd, limit):
        """A run of the dialogue with the file-size limit set on the tool's
        process. The tool is started with the signal's default action, as
        from a shell, under prlimit. On Windows there is no such signal: the
        emulator's process ignores it, so that the limit shows as a write
        that comes back short and the one after it that fails, as on a full
        disk; and the limit is set once the tool runs (its first bytes have
        come), before it is given any input, so that the emulator's own
        start, which writes files of its own, never meets it."""
        typed = dialogue(4, TOKENS, first="si", name="report", second="si")
        windows = h.PLATFORM == "windows"
        words = h.command() if windows else [PRLIMIT, "--fsize=%d" % limit, "--"] + h.command()
        process = subprocess.Popen(
            words, stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=cwd, env=h.environment(),
            preexec_fn=(lambda: signal.signal(signal.SIGXFSZ, signal.SIG_IGN)) if windows else None)
        try:
            first = b""
            if windows:
                import resource
                first = self.first_bytes(process)
                resource.prlimit(process.pid, resource.RLIMIT_FSIZE, (limit, limit))
            out, _ = process.communicate(typed, timeout=h.TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise AssertionError("the run did not end within %d s" % h.TIMEOUT)
        return process.returncode, first + out

    @staticmethod
    def first_bytes(process):
        """The first bytes of the tool's output, once they have come: the
        program runs in the process started (the emulator's loader becomes
        the program), waiting for its input."""
        ready, _, _ = select.select([process.stdout], [], [], h.TIMEOUT)
        if not ready:
            process.kill()
            process.communicate()
            raise AssertionError("the tool wrote nothing within %d s" % h.TIMEOUT)
        return os.read(process.stdout.fileno(), 4096)

    def test_the_report_keeps_its_whole_blocks_and_the_run_stops_with_the_error(self):
        net = Network(TOKENS)
        full = h.report(net)
        self.assertEqual(len(full), 1179)  # nine blocks and 27 bytes
        sections = [location for location, _ in h.report_sections(net)]
        limits = [
            0,            # not even the first block
            100,          # inside the first block
            128, 256,     # exact multiples: the next block gets no byte
            700, 1000,    # inside a block of a pivot's matrix
            1024,         # a multiple again
            1100,         # inside the closing section's block
            9 * 128,      # every block fits; the rest at closing gets no byte
            1170,         # the rest at closing gets part of its bytes
            len(full),    # the report fits exactly
            4096,
        ]
        reached = set()
        for limit in limits:
            with self.subTest(limit=limit):
                cwd = tempfile.mkdtemp()
                self.addCleanup(shutil.rmtree, cwd, ignore_errors=True)
                status, out = self.run_limited(cwd, limit)
                with open(os.path.join(cwd, "report.txt"), "rb") as f:
                    written = f.read()
                self.assertEqual(os.listdir(cwd), ["report.txt"])
                point = stop_point(net, limit)
                if point is None:
                    self.assertEqual(status, 0)
                    self.assertEqual(out, h.console_output(net, save=True, steps=True))
                    self.assertEqual(written, full)
                    continue
                location, console = point
                reached.add(location)
                error = error_number("file_too_large")
                self.assertEqual(status, error, "the run did not stop through the run stop")
                self.assertEqual(out, console + stop_message(error, location))
                self.assertEqual(written, full[:limit // 128 * 128])
        # Every kind of step that writes the report met the limit.
        self.assertEqual(reached, set(sections) | {"results_close"})


if __name__ == "__main__":
    unittest.main()
