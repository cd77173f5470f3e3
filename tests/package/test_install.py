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
        # show both pages all the same.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            blocks = re.findall(r"^```sh\n(.*?)\n```$", f.read(), re.M | re.S)
        (block,) = [b for b in blocks if b.startswith("cmake --install build --prefix ~/.local")]
        commands = [code for code in (line.split("#")[0].strip() for line in block.split("\n"))
                    if re.search(r"(^|\s)man\s", code)]
        with tempfile.TemporaryDirectory() as home:
            os.chmod(home, 0o755)  # man may read the pages as a user of its own
            subprocess.run([os.environ["CENTRO_CMAKE"], "--install", BUILD, "--prefix", os.path.join(home, ".local")],
                           check=True, stdout=subprocess.DEVNULL)
            env = {k: v for k, v in os.environ.items()
                   if k not in ("MANPATH", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES")}
            env.update(HOME=home, PATH=os.path.dirname(os.environ["CENTRO_MAN"]) + os.pathsep + env["PATH"])
            self.assertNotIn(os.path.join(home, ".local", "bin"), env["PATH"].split(os.pathsep))
            plain = subprocess.run(["man", "centro"], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.assertNotEqual(plain.returncode, 0, "man finds the page without help: the README's note is stale")
            names = {"": "centro - choose where", "it": "centro - sceglie dove"}
            self.assertEqual(len(commands), 2, block)
            for command, language in zip(commands, ("", "it")):
                with self.subTest(command):
                    self.assertEqual(" -L it " in command, language == "it")
                    done = subprocess.run(["bash", "-c", command], env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertIn(names[language], " ".join(done.stdout.split()))


if __name__ == "__main__":
    unittest.main()
