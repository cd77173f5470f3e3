"""`cmake --install` of the build into an empty folder: the program, the
manual page and the README, and nothing else.

  CENTRO_BUILD_DIR   the build
  CENTRO_CMAKE       the cmake command
  CENTRO_SOURCE_DIR  the sources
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
            self.assertEqual(found, ["bin/centro", "share/doc/centro/README.md", "share/man/man1/centro.1"])
            self.assertTrue(os.access(os.path.join(prefix, "bin/centro"), os.X_OK))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "bin/centro"), os.path.join(BUILD, "centro"), False))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "share/doc/centro/README.md"),
                                        os.path.join(SOURCE, "README.md"), False))
            self.assertTrue(filecmp.cmp(os.path.join(prefix, "share/man/man1/centro.1"),
                                        os.path.join(BUILD, "centro.1"), False))


if __name__ == "__main__":
    unittest.main()
