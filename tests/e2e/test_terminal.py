"""The console as a terminal: prompts are on the screen before the tool waits,
every line leaves at once, and the final screen waits for Enter."""

import unittest

import harness as h
from harness import Network, console_output, questions_text, stop_message


@h.posix_only("a pseudo-terminal")
class TerminalTest(unittest.TestCase):

    def setUp(self):
        import terminal
        self.terminal = terminal.Terminal(self)

    def test_dialogue_on_a_terminal(self):
        t = self.terminal
        before_count = h.as_bytes(h.BANNER) + b"Nodi : "
        self.assertEqual(t.wait_for(b"Nodi : "), before_count)
        # An empty line is no answer: no prompt again, the tool goes on waiting.
        t.send(b"\n")
        self.assertEqual(t.settle(), before_count)
        self.assertIsNone(t.process.poll())

        tokens = [["0", "2.5"], ["0.5", "0"]]
        t.send(b"2\n")
        t.wait_for(b"Salvare i risultati su file (si/no) : ")
        t.send(b"no\n")
        t.wait_for(b"Mostrare passaggi intermedi (si/no) : ")
        t.send(b"si\n")
        for i, row in enumerate(tokens):
            for j, token in enumerate(row):
                t.wait_for(b" Costo[%d,%d] : " % (i + 1, j + 1))
                t.send(token.encode() + b"\n")
        net = Network(tokens)
        expected = console_output(net, steps=True)
        t.wait_for(b"Centro di distribuzione da mettere nel nodo : %d\r\n" % (net.centre + 1))
        # The final screen stays until a line is ended.
        self.assertEqual(t.settle(), expected)
        self.assertIsNone(t.process.poll(), "ended without waiting for Enter")
        t.send(b"\n")
        self.assertEqual(t.wait_exit(), 0)
        self.assertEqual(bytes(t.screen), expected)

    def test_end_of_input_key_at_the_node_count(self):
        t = self.terminal
        t.wait_for(b"Nodi : ")
        # The end-of-input key at the start of a line: a read of no bytes.
        # The count is 0; the first answer is empty and removes the end mark,
        # and the skip of its line waits for one more line.
        t.send(b"\x04")
        t.wait_for(b"Salvare i risultati su file (si/no) : ")
        self.assertEqual(t.settle(), h.as_bytes(h.BANNER) + h.DIALOGUE_PROMPTS)
        t.send(b"discarded\n")
        t.wait_for(b"Mostrare passaggi intermedi (si/no) : ")
        t.send(b"\n")
        self.assertEqual(t.wait_exit(), 201)
        self.assertEqual(bytes(t.screen), questions_text() + stop_message(201, "allocation"))


if __name__ == "__main__":
    unittest.main()
