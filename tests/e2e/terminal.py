"""A pseudo-terminal for the tool's console (POSIX only).

The terminal is set to pass the tool's bytes through unchanged (no output
processing, no echo) while keeping line editing, so that typed text reaches
the tool a line at a time and the end-of-input key works as on a console.
"""

import errno
import os
import select
import termios
import time

import harness as h


def open_raw_pty():
    """A (master, slave) pair whose slave changes no byte and echoes nothing."""
    master, slave = os.openpty()
    attrs = termios.tcgetattr(slave)
    attrs[1] &= ~termios.OPOST                     # output flags
    attrs[3] &= ~(termios.ECHO | termios.ECHONL)   # local flags; ICANON stays
    termios.tcsetattr(slave, termios.TCSANOW, attrs)
    return master, slave


class Terminal:
    """The tool started with a terminal as stdin and stdout (or as stdout
    only, when `stdin` is given)."""

    def __init__(self, test, stdin=None, cwd=None, env=None):
        self.master, slave = open_raw_pty()
        self.screen = bytearray()
        self.closed = False
        self.process = h.start(stdin=slave if stdin is None else stdin, stdout=slave,
                               cwd=cwd, env=env)
        os.close(slave)
        test.addCleanup(self._close)

    def _close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)

    def _read_once(self, timeout):
        if self.closed:
            time.sleep(timeout)
            return False
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError as e:  # the last holder of the terminal has gone
            if e.errno != errno.EIO:
                raise
            data = b""
        if not data:
            self.closed = True
            return False
        self.screen += data
        return True

    def wait_for(self, text, timeout=20):
        """Reads until the screen ends with `text`."""
        deadline = time.monotonic() + timeout
        while not self.screen.endswith(text):
            left = deadline - time.monotonic()
            if left <= 0 or (self.closed and not self._read_once(0)):
                raise AssertionError("screen does not end with %r; it ends with %r"
                                     % (text, bytes(self.screen[-200:])))
            self._read_once(min(left, 0.2))
        return bytes(self.screen)

    def settle(self, quiet=0.5):
        """Reads until nothing more arrives for `quiet` seconds."""
        while self._read_once(quiet):
            pass
        return bytes(self.screen)

    def send(self, data):
        os.write(self.master, data)

    def wait_exit(self, timeout=20):
        code = self.process.wait(timeout=timeout)
        self.settle(0.1)
        return code
