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


if __name__ == "__main__":
    unittest.main()
