"""Real faults of standard input and output."""

import os
import select
import time
import subprocess
import tempfile
import unittest

import harness as h
from harness import Network, console_output, dialogue, entry_text, stop_message
from platform_errors import error_number

TOKENS = [["0", "1"], ["2", "0"]]
STDIN = dialogue(2, TOKENS)


class StandardOutputFaultTest(unittest.TestCase):

    @h.posix_only("/dev/full")
    def test_stdout_to_a_full_device(self):
        # A character device: the banner's first line end writes out at once.
        with open("/dev/full", "wb") as full:
            self.assertEqual(h.run(STDIN, stdout=full).returncode, error_number("disk_full"))

    @h.posix_host("starting the tool with descriptor 1 closed")
    @h.native_only("its runtime opens /dev/null on a closed descriptor 0, 1 or 2 before it starts")
    def test_stdout_closed(self):
        result = h.run(STDIN, stdout=subprocess.DEVNULL, preexec_fn=lambda: os.close(1))
        self.assertEqual(result.returncode, error_number("closed_stdout"))

    def test_stdout_into_a_pipe_without_reader(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = h.run(STDIN, stdout=write_end)
        finally:
            os.close(write_end)
        # A failed write like any other, not the end by a signal.
        self.assertEqual(result.returncode, error_number("broken_pipe"))


@h.posix_only("standard input opened on a folder or closed")
class StandardInputFaultTest(unittest.TestCase):

    def test_failed_reads(self):
        before = h.as_bytes(h.BANNER) + b"Nodi : "
        with tempfile.TemporaryDirectory() as folder:
            fd = os.open(folder, os.O_RDONLY)
            try:
                cases = [
                    ("folder", dict(stdin=fd), error_number("read_from_folder")),
                    ("closed", dict(stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(0)),
                     error_number("closed_stdin")),
                ]
                for name, args, error in cases:
                    with self.subTest(name):
                        if name == "closed" and h.PLATFORM == "wasi":
                            self.skipTest("not for the WebAssembly module: its runtime opens "
                                          "/dev/null on a closed descriptor 0, 1 or 2 before it starts")
                        stdin = args.pop("stdin")
                        result = h.run(stdin, **args)
                        self.assertEqual(result.stdout, before + stop_message(error, "node_count_read"))
                        self.assertEqual(result.returncode, error)
            finally:
                os.close(fd)


class RedirectedOutputBlocksTest(unittest.TestCase):
    """With stdout a pipe, text leaves in 128-byte blocks while the run waits,
    and the rest at the end."""

    def read_blocks(self, pipe, count, quiet=0.5):
        """Reads until `count` bytes have come (however slowly the tool
        starts), then for as long as more keep coming within `quiet`
        seconds: whatever arrives beyond `count` is a fault the caller sees."""
        got = b""
        deadline = time.monotonic() + h.TIMEOUT
        while len(got) < count and time.monotonic() < deadline:
            if select.select([pipe], [], [], deadline - time.monotonic())[0]:
                data = os.read(pipe.fileno(), 4096)
                if not data:
                    return got
                got += data
        while select.select([pipe], [], [], quiet)[0]:
            data = os.read(pipe.fileno(), 4096)
            if not data:
                break
            got += data
        return got

    @h.posix_host("waiting on a pipe with select")
    def test_output_waits_in_the_buffer(self):
        expected = console_output(Network(TOKENS))
        process = h.start()
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        out = self.read_blocks(process.stdout, 256)
        # Banner and "Nodi : " are 373 bytes: two blocks have left.
        self.assertEqual(len(h.as_bytes(h.BANNER) + b"Nodi : "), 373)
        self.assertEqual(out, expected[:256])
        process.stdin.write(b"2\nno\nno\n0\n")
        process.stdin.flush()
        waiting = len(entry_text(2, cells=2))
        out += self.read_blocks(process.stdout, waiting // 128 * 128 - len(out))
        self.assertEqual(out, expected[:waiting // 128 * 128])
        # The final screen is computed, but its last bytes wait for the end
        # of the run, after the final pause.
        process.stdin.write(b"1\n2\n0\n")
        process.stdin.flush()
        self.assertNotEqual(len(expected) % 128, 0)
        out += self.read_blocks(process.stdout, len(expected) // 128 * 128 - len(out))
        self.assertEqual(out, expected[:len(expected) // 128 * 128])
        self.assertIsNone(process.poll())
        process.stdin.write(b"\n")
        process.stdin.close()
        out += process.stdout.read()
        self.assertEqual(process.wait(timeout=h.TIMEOUT), 0)
        self.assertEqual(out, expected)



def _steps_network(n):
    """Costs whose run with every pass shown writes well over 64 KiB."""
    return [["0" if i == j else str((7 * i + 3 * j) % 23 + 1) for j in range(n)] for i in range(n)]


@h.posix_only("a pipe in non-blocking mode")
class NonBlockingStreamTest(unittest.TestCase):
    """A parent may hand over its pipes in non-blocking mode: a read that
    finds no byte yet and a write that finds the pipe full are waited for,
    and the run writes the bytes of a run over blocking pipes."""

    def test_non_blocking_input_with_slow_data(self):
        tokens = [["0", "1.5", "4"], ["2", "0", "0.25"], ["3", "1", "0"]]
        lines = dialogue(3, tokens, first="no", second="si").split(b"\n")
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)
        try:
            process = h.start(stdin=read_end)
        finally:
            os.close(read_end)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        with os.fdopen(write_end, "wb", buffering=0) as feed:
            # The tool waits at every answer, some of them split in two.
            try:
                for number, line in enumerate(lines[:-1]):
                    time.sleep(0.02)
                    if number % 2:
                        feed.write(line[:1])
                        time.sleep(0.02)
                        feed.write(line[1:] + b"\n")
                    else:
                        feed.write(line + b"\n")
                time.sleep(0.1)
            except BrokenPipeError:
                pass  # the tool has stopped: its output says why
        out = process.stdout.read()
        self.assertEqual(process.wait(timeout=h.TIMEOUT), 0)
        self.assertEqual(out, console_output(Network(tokens), steps=True))

    def test_non_blocking_output_with_a_late_reader(self):
        tokens = _steps_network(40)
        expected = console_output(Network(tokens), steps=True)
        self.assertGreater(len(expected), 2 * 65536)
        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)
        try:
            process = h.start(stdout=write_end)
        finally:
            os.close(write_end)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        with os.fdopen(read_end, "rb") as pipe:
            process.stdin.write(dialogue(40, tokens, second="si"))
            process.stdin.close()
            # The pipe fills up long before anyone reads it.
            time.sleep(1)
            self.assertIsNone(process.poll())
            out = pipe.read()
        self.assertEqual(process.wait(timeout=h.TIMEOUT), 0)
        self.assertEqual(out, expected)


if __name__ == "__main__":
    unittest.main()
