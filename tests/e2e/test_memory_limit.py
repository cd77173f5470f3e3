"""Runs with little memory: the tool stops through the run stop, never
aborts, however long the lines typed and however large the node count."""

import os
import subprocess
import threading
import unittest

import harness as h
from harness import questions_text, stop_message

# The address space the tool may use: room for the program and its buffers,
# far too little for a typed line of several hundred megabytes, or for the
# matrix of the node count below.
ADDRESS_SPACE = 64 << 20
LINE_BYTES = 200 << 20


def feed(pipe, parts, done):
    """Writes `parts` (bytes, or (byte, count) for a long run of one byte)
    and closes the pipe; `done` is set when every byte has been taken."""
    chunk = 1 << 20
    try:
        for part in parts:
            if isinstance(part, tuple):
                byte, count = part
                block = byte * chunk
                while count > 0:
                    pipe.write(block[:min(count, chunk)])
                    count -= chunk
            else:
                pipe.write(part)
        pipe.close()
        done.set()
    except BrokenPipeError:
        pass


@h.posix_only("an address-space limit set with setrlimit (or by the emulator)")
@h.native_only("its memory is bounded by WebAssembly's 4 GiB, not by a limit on its runtime's "
               "address space, which the runtime itself needs far more of (tests/web)")
@unittest.skipIf(os.environ.get("CENTRO_SANITIZED") == "1",
                 "a sanitized build reserves far more address space than the limit")
class MemoryLimitTest(unittest.TestCase):

    def run_limited(self, parts):
        """The exit status and both output streams of a run fed `parts`;
        every byte of them must have been read by the tool."""
        process = h.start(stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                          **h.address_space_limit(ADDRESS_SPACE))
        done = threading.Event()
        writer = threading.Thread(target=feed, args=(process.stdin, parts, done))
        writer.start()
        timer = threading.Timer(600, process.kill)
        timer.start()
        try:
            out = process.stdout.read()
            err = process.stderr.read()
            process.wait()
        finally:
            timer.cancel()
            if process.poll() is None:
                process.kill()
            writer.join()
            process.stdout.close()
            process.stderr.close()
        self.assertTrue(done.is_set(), "the tool stopped before reading all its input")
        return process.returncode, out, err

    def test_long_lines_and_a_matrix_that_does_not_fit(self):
        # An answer line and a file-name line of 200 MB each, then a node
        # count whose matrix (8 x 40000^2 bytes) cannot be had.
        status, out, err = self.run_limited([
            b"40000\nsi\n", (b"n", LINE_BYTES), b"\n", (b"a", LINE_BYTES), b"\n"])
        self.assertEqual(err, b"")
        self.assertEqual(out, questions_text(save=True) + stop_message(203, "allocation"))
        self.assertEqual(status, 203)

    def test_a_long_answer_is_not_yes(self):
        # "si" followed by 200 MB: a long answer, read to its end, that is no.
        status, out, err = self.run_limited([
            b"1\nsi", (b" ", LINE_BYTES), b"\nno\n5\n\n"])
        self.assertEqual(err, b"")
        self.assertEqual(status, 0)
        self.assertTrue(out.endswith(b"Centro di distribuzione da mettere nel nodo : 1\r\n"))
        self.assertNotIn(b"NomeFile", out)


if __name__ == "__main__":
    unittest.main()
