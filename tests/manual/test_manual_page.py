"""What a manual page says against what the tool does: its examples run as
written give the output shown, the example of the end-of-input key on a
terminal does what the page says, every error number of the tool has its
entry under EXIT STATUS, and the prompts are quoted as the tool writes them.
The same tests read the English page and its Italian translation, whose
section names are Italian.

  CENTRO             the built executable
  CENTRO_MANUAL      the manual page of the build
  CENTRO_SOURCE_DIR  the sources (for the tool's list of error numbers)
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["CENTRO_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import terminal  # noqa: E402  (the end-to-end suite's pseudo-terminal)

# The sections that the tests read, by their English names, and their
# names in the Italian page.
ITALIAN_SECTIONS = {"NAME": "NOME", "SYNOPSIS": "SINTASSI", "DESCRIPTION": "DESCRIZIONE", "INPUT": "INPUT",
                    "FILES": "FILE", "EXIT STATUS": "STATO DI USCITA", "ENVIRONMENT": "AMBIENTE",
                    "EXAMPLES": "ESEMPI", "NOTES": "NOTE"}

# The roff escapes the pages use in literal text, and what they stand for.
_ESCAPES = {r"\-": "-", r"\e": "\\", r"\(aq": "'", r"\(ha": "^", r"\ ": " ", r"\&": "",
            r"\(mu": "\u00d7", r"\(lq": "\u201c", r"\(rq": "\u201d"}


def read_page(path):
    with open(path, encoding="utf-8") as f:
        return f.read().split("\n")


def is_italian(page):
    return ".SH NOME" in page


def plain(text):
    """Roff text with its escapes replaced and its font changes dropped."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return re.sub(r"\\\(..|\\.", lambda m: _ESCAPES.get(m.group(0), m.group(0)), text)


def section(page, name):
    """The lines of a section, named in English."""
    if is_italian(page):
        name = ITALIAN_SECTIONS[name]
    start = page.index('.SH "%s"' % name if " " in name else ".SH " + name)
    end = next(i for i in range(start + 1, len(page)) if page[i].startswith(".SH "))
    return page[start + 1:end]


def exit_statuses(page):
    """The entries of the EXIT STATUS section: .TP then .B and the number."""
    lines = section(page, "EXIT STATUS")
    return {lines[i + 1][3:] for i, line in enumerate(lines) if line == ".TP" and lines[i + 1].startswith(".B ")}


def examples(page):
    """Every example block that begins with a command ("$ ..."), as the
    command and the lines of output shown after it."""
    found = []
    for start, line in enumerate(page):
        if line == ".EX" and page[start + 1].startswith("$ "):
            block = page[start + 1:page.index(".EE", start)]
            found.append((plain(block[0])[2:], [plain(text) for text in block[1:]]))
    return found


def quoted_texts(page):
    """Every text the page shows between quotation marks, as plain text: the
    argument of a .RB between \\(lq and \\(rq, where alternate words are set
    in bold and roman."""
    texts = []
    for line in page:
        if line.startswith(".RB ") and r"\(lq" in line:
            words = re.findall(r'"((?:[^"\\]|\\.)*)"|(\S+)', line[4:])
            joined = "".join(quoted or bare for quoted, bare in words)
            texts += re.findall(r"\\\(lq(.*?)\\\(rq", joined)
    return [plain(text) for text in texts]


def run_example(command):
    """A command of the page run by the shell, with the built tool first on
    the PATH and no locale set, in an empty folder."""
    env = dict(os.environ, PATH=os.path.dirname(os.path.abspath(os.environ["CENTRO"]))
               + os.pathsep + os.environ["PATH"])
    for variable in ("LANG", "LC_ALL", "LC_NUMERIC"):
        env.pop(variable, None)
    with tempfile.TemporaryDirectory() as cwd:
        return subprocess.run(["sh", "-c", command], cwd=cwd, env=env, stdout=subprocess.PIPE, timeout=60)


MANUAL = read_page(os.environ["CENTRO_MANUAL"])


class ExampleTest(unittest.TestCase):

    def test_first_example_gives_the_output_shown(self):
        lines = section(MANUAL, "EXAMPLES")
        start = lines.index(".EX")
        self.assertTrue(lines[start + 1].startswith("$ "), lines[start + 1])
        self.assertIn((plain(lines[start + 1])[2:], [plain(line) for line in
                       lines[start + 2:lines.index(".EE", start)]]), examples(MANUAL))

    def test_every_example_with_output_gives_it(self):
        shown = [(command, output) for command, output in examples(MANUAL) if output]
        self.assertGreaterEqual(len(shown), 3)
        for command, output in shown:
            with self.subTest(command):
                done = run_example(command)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stdout.decode("ascii"), "".join(line + "\n" for line in output))


class EndOfInputKeyTest(unittest.TestCase):
    """The page's example of the end-of-input key on a terminal."""

    def test_key_at_the_first_question(self):
        t = terminal.Terminal(self)
        t.wait_for(b"Nodi : ")
        t.send(b"2\n")
        t.wait_for(b"Salvare i risultati su file (si/no) : ")
        # The key: the first answer is empty, and so is the second, at once.
        t.send(b"\x04")
        t.wait_for(b"Mostrare passaggi intermedi (si/no) : ")
        screen = t.settle()
        self.assertTrue(screen.endswith(b"Salvare i risultati su file (si/no) : "
                                        b"Mostrare passaggi intermedi (si/no) : "), screen[-200:])
        self.assertIsNone(t.process.poll(), "ended without waiting for a line")
        # The next line is discarded, as the rest of the second answer's
        # line: it shows no intermediate matrix. Then the costs are asked.
        t.send(b"si\n")
        t.wait_for(b" Costo[1,1] : ")
        self.assertTrue(t.settle().endswith(b" Costo[1,1] : "))
        t.send(b"0\n")
        t.wait_for(b" Costo[1,2] : ")
        t.send(b"1\n")
        t.wait_for(b" Costo[2,1] : ")
        # The key at a cost prompt: that cost and every later one are 0,
        # and the run ends without waiting for Enter.
        t.send(b"\x04")
        self.assertEqual(t.wait_exit(), 0)
        screen = bytes(t.screen)
        self.assertNotIn(b"Nodo in esame", screen)
        self.assertTrue(screen.endswith(b"\t0\t1\t : 1\r\n\t0\t0\t : 0\r\n\r\n\t0\t1\r\n\r\n"
                                        b"Centro di distribuzione da mettere nel nodo : 1\r\n"), screen[-200:])


class ExitStatusTest(unittest.TestCase):

    def test_every_error_number_has_an_entry(self):
        with open(os.path.join(SOURCE, "src", "error_numbers.h")) as f:
            numbers = set(re.findall(r"constexpr int k\w+ = (\d+);", f.read()))
        self.assertGreater(len(numbers), 4)
        self.assertEqual(exit_statuses(MANUAL), numbers | {"0"})


class EnvironmentTest(unittest.TestCase):
    """The variables that ENVIRONMENT names are those that change what the
    tool writes: each candidate is set, with a locale of a comma made with
    localedef in a folder of its own, and the separator compared with the
    run without it."""

    CANDIDATES = ["LC_ALL", "LC_NUMERIC", "LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES", "LC_MONETARY",
                  "LOCPATH"]

    def separator(self, env):
        env = dict({k: v for k, v in os.environ.items() if k not in self.CANDIDATES and not k.startswith("LC_")},
                   **env)
        with tempfile.TemporaryDirectory() as cwd:
            done = subprocess.run([os.path.abspath(os.environ["CENTRO"])], input=b"1\nno\nno\n2.5\n\n",
                                  stdout=subprocess.PIPE, cwd=cwd, env=env, timeout=60)
        self.assertEqual(done.returncode, 0)
        return re.search(rb"\t2(.)5\t : 2", done.stdout).group(1)

    def test_the_variables_that_change_the_output_are_named(self):
        with tempfile.TemporaryDirectory() as folder:
            made = subprocess.run(["localedef", "-i", "it_IT", "-f", "UTF-8", os.path.join(folder, "centro_comma")],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(made.returncode, 0, made.stdout.decode(errors="replace"))
            self.assertEqual(self.separator({}), b".")
            changing = set()
            for variable in self.CANDIDATES:
                # LOCPATH names the folder; every other variable the locale,
                # which only that folder holds.
                with_it = {"LOCPATH": folder}
                without = {} if variable == "LOCPATH" else {"LOCPATH": folder}
                if variable == "LOCPATH":
                    with_it["LANG"] = without["LANG"] = "centro_comma"
                else:
                    with_it[variable] = "centro_comma"
                if self.separator(with_it) != self.separator(without):
                    changing.add(variable)
        self.assertIn("LOCPATH", changing)
        named = set()
        for line in section(MANUAL, "ENVIRONMENT"):
            match = re.match(r"\.BR? ([A-Z][A-Z_]+)(\\\\?=|\s|$)", line)
            if match and match.group(1) in self.CANDIDATES:
                named.add(match.group(1))
        self.assertEqual(named, changing)


class PromptTest(unittest.TestCase):

    def test_prompts_are_quoted_as_the_tool_writes_them(self):
        with tempfile.TemporaryDirectory() as cwd:
            done = subprocess.run([os.path.abspath(os.environ["CENTRO"])], input=b"1\nsi\nr\nsi\n5\n\n",
                                  stdout=subprocess.PIPE, cwd=cwd, timeout=60)
        output = done.stdout.decode("ascii")
        quoted = quoted_texts(MANUAL)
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
