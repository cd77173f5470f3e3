"""What the manual page says against what the tool does: its first example
run as written gives the output shown, every error number of the tool has
its entry under EXIT STATUS, and the prompts are quoted as the tool writes
them.

  CENTRO             the built executable
  CENTRO_MANUAL      the manual page of the build
  CENTRO_SOURCE_DIR  the sources (for the tool's list of error numbers)
"""

import os
import re
import subprocess
import tempfile
import unittest

with open(os.environ["CENTRO_MANUAL"], encoding="utf-8") as f:
    MANUAL = f.read().split("\n")

# The roff escapes the page uses in literal text, and what they stand for.
_ESCAPES = {r"\-": "-", r"\e": "\\", r"\(aq": "'", r"\(ha": "^", r"\ ": " ", r"\&": "",
            r"\(mu": "\u00d7", r"\(lq": "\u201c", r"\(rq": "\u201d"}


def plain(text):
    """Roff text with its escapes replaced and its font changes dropped."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return re.sub(r"\\\(..|\\.", lambda m: _ESCAPES.get(m.group(0), m.group(0)), text)


def section(name):
    start = MANUAL.index('.SH "%s"' % name if " " in name else ".SH " + name)
    end = next(i for i in range(start + 1, len(MANUAL)) if MANUAL[i].startswith(".SH "))
    return MANUAL[start + 1:end]


def quoted_texts():
    """Every text the page shows between quotation marks, as plain text: the
    argument of a .RB between \\(lq and \\(rq, where alternate words are set
    in bold and roman."""
    texts = []
    for line in MANUAL:
        if line.startswith(".RB ") and r"\(lq" in line:
            words = re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', line[4:])
            joined = "".join(quoted or bare for quoted, bare in words)
            texts += re.findall(r"\\\(lq(.*?)\\\(rq", joined)
    return [plain(text) for text in texts]


class ExampleTest(unittest.TestCase):

    def test_first_example_gives_the_output_shown(self):
        lines = section("EXAMPLES")
        start = lines.index(".EX")
        block = lines[start + 1:lines.index(".EE", start)]
        command = plain(block[0])
        self.assertTrue(command.startswith("$ "), command)
        expected = "".join(plain(line) + "\n" for line in block[1:])
        env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(os.environ["CENTRO"]))
                   + os.pathsep + os.environ["PATH"])
        for variable in ("LANG", "LC_ALL", "LC_NUMERIC"):
            env.pop(variable, None)
        with tempfile.TemporaryDirectory() as cwd:
            done = subprocess.run(["sh", "-c", command[2:]], cwd=cwd, env=env,
                                  stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stdout.decode("ascii"), expected)


class ExitStatusTest(unittest.TestCase):

    def test_every_error_number_has_an_entry(self):
        with open(os.path.join(os.environ["CENTRO_SOURCE_DIR"], "src", "error_numbers.h")) as f:
            numbers = set(re.findall(r"constexpr int k\w+ = (\d+);", f.read()))
        self.assertGreater(len(numbers), 4)
        lines = section("EXIT STATUS")
        entries = {lines[i + 1][3:] for i, line in enumerate(lines) if line == ".TP" and lines[i + 1].startswith(".B ")}
        self.assertEqual(entries, numbers | {"0"})


class PromptTest(unittest.TestCase):

    def test_prompts_are_quoted_as_the_tool_writes_them(self):
        with tempfile.TemporaryDirectory() as cwd:
            done = subprocess.run([os.path.abspath(os.environ["CENTRO"])], input=b"1\nsi\nr\nsi\n5\n\n",
                                  stdout=subprocess.PIPE, cwd=cwd, timeout=60)
        output = done.stdout.decode("ascii")
        quoted = quoted_texts()
        prompts = ["Nodi : ", "Salvare i risultati su file (si/no) : ", "NomeFile : ",
                   "Mostrare passaggi intermedi (si/no) : ", "Matrice dei Costi", " Costo[1,1] : ",
                   "Nodo in esame :1", "Matrice dei minimi Costi",
                   "Centro di distribuzione da mettere nel nodo : 1"]
        for prompt in prompts:
            with self.subTest(prompt):
                self.assertIn(prompt, output)
        # The page writes the variable parts (row, column, node) as words.
        shown = [re.sub(r"(?<=[\[,: ])[ijkNc](?=[,\]]|$)", "1", text) for text in quoted]
        for prompt in prompts:
            with self.subTest(prompt, where="manual"):
                self.assertIn(prompt, shown)


if __name__ == "__main__":
    unittest.main()
