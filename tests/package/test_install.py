"""`cmake --install` of the build into an empty folder: the program, the
manual page, its Italian translation where `man -L it` finds it, and the
README, and nothing else.

  CENTRO_BUILD_DIR   the build
  CENTRO_CMAKE       the cmake command
  CENTRO_SOURCE_DIR  the sources
  CENTRO_MAN         the man command
"""

import filecmp
import os
import re
import subprocess
import tempfile
import unittest

BUILD = os.environ["CENTRO_BUILD_DIR"]
SOURCE = os.environ["CENTRO_SOURCE_DIR"]


class InstallTest(unittest.TestCase):

    def test_installed_files(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run([os.environ["CENTRO_CMAKE"], "--install", BUILD, "--prefix", prefix],
                           check=True, stdout=subprocess.DEVNULL)
            found = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                           for folder, _, names in os.walk(prefix) for name in names)
            self.assertEqual(found, ["bin/centro", "share/doc/centro/README.md", "share/man/it/man1/centro.1",
                                     "share/man/man1/centro.1"])
            self.assertTrue(os.access(os.path.join(prefix, "bin/centro"), os.X_OK))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "bin/centro"), os.path.join(BUILD, "centro"), False))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "share/doc/centro/README.md"),
                                        os.path.join(SOURCE, "README.md"), False))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "share/man/man1/centro.1"),
                                        os.path.join(BUILD, "centro.1"), False))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "share/man/it/man1/centro.1"),
                                        os.path.join(BUILD, "centro.it.1"), False))
            # man finds each page where it looks for its language.
            env = dict(os.environ, MANPATH=os.path.join(prefix, "share/man"))
            for variable in ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
                env.pop(variable, None)
            for options, page in (([], "share/man/man1/centro.1"), (["-L", "it"], "share/man/it/man1/centro.1")):
                with self.subTest(options=options):
                    done = subprocess.run([os.environ["CENTRO_MAN"], *options, "-w", "centro"], env=env,
                                          stdout=subprocess.PIPE, text=True, check=True)
                    self.assertEqual(done.stdout, os.path.join(prefix, page) + "\n")

    def test_readme_reads_the_installed_pages_at_once(self):
        # man finds pages through the folders of the PATH, which does not
        # hold ~/.local/bin (root's never does; another user's only from
        # the next login): the README's commands after the install must
        # show both pages all the same. The home is a new one, the PATH a
        # fresh login's, and what man finds is asked of it by path: a
        # centro that the user has installed (in the real ~/.local, or from
        # the Debian package) is none of the test's business.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            blocks = re.findall(r"^```sh\n(.*?)\n```$", f.read(), re.M | re.S)
        (block,) = [b for b in blocks if b.startswith("cmake --install build --prefix ~/.local")]
        commands = [code for code in (line.split("#")[0].strip() for line in block.split("\n"))
                    if re.search(r"(^|\s)man\s", code)]
        with tempfile.TemporaryDirectory() as home:
            os.chmod(home, 0o755)  # man may read the pages as a user of its own
            pages = os.path.join(home, ".local", "share", "man")
            subprocess.run([os.environ["CENTRO_CMAKE"], "--install", BUILD, "--prefix", os.path.join(home, ".local")],
                           check=True, stdout=subprocess.DEVNULL)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("MANPATH", "MANOPT", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES")}
            env.update(HOME=home, PATH=os.pathsep.join([os.path.dirname(os.environ["CENTRO_MAN"]), "/usr/local/bin",
                                                        "/usr/bin", "/bin"]))
            plain = subprocess.run(["man", "-w", "centro"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
            self.assertFalse(plain.returncode == 0 and plain.stdout.startswith(home + os.sep),
                             "man finds the page without help: the README's note is stale")
            names = {"": "centro - choose where", "it": "centro - sceglie dove"}
            self.assertEqual(len(commands), 2, block)
            for command, language in zip(commands, ("", "it")):
                with self.subTest(command):
                    self.assertEqual(" -L it " in command, language == "it")
                    done = subprocess.run(["bash", "-c", command], env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertIn(names[language], " ".join(done.stdout.split()))
                    # The page shown is the one just installed (man -w, in
                    # man's own variable of options, names it).
                    where = subprocess.run(["bash", "-c", command], env=dict(env, MANOPT="-w"),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    page = os.path.join(pages, "it" if language else "", "man1", "centro.1")
                    self.assertEqual(where.stdout, page + "\n", where.stderr)

if __name__ == "__main__":
    unittest.main()
