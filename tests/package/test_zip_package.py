"""The Windows zip as make_package.py made and unpacked it: one folder with
centro.exe and the README as a text file with CR LF line ends.

  CENTRO_PACKAGE_FOLDER  the folder of make_package.py (out/ and root/)
  CENTRO_PACKAGE_TOP     the folder that the zip holds
  CENTRO_SOURCE_DIR      the sources (for the README and a licence)
"""

import glob
import os
import struct
import unittest
import zipfile

FOLDER = os.environ["CENTRO_PACKAGE_FOLDER"]
TOP = os.environ["CENTRO_PACKAGE_TOP"]
SOURCE = os.environ["CENTRO_SOURCE_DIR"]
LICENCE_NAMES = ("LICENSE", "LICENSE.txt", "LICENSE.md", "LICENCE", "LICENCE.txt", "COPYING")


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


class ZipTest(unittest.TestCase):

    def setUp(self):
        (self.path,) = glob.glob(os.path.join(FOLDER, "out", "*.zip"))

    def test_names(self):
        expected = {TOP + "/centro.exe", TOP + "/README.txt"}
        if any(os.path.exists(os.path.join(SOURCE, name)) for name in LICENCE_NAMES):
            expected.add(TOP + "/LICENCE.txt")
        with zipfile.ZipFile(self.path) as archive:
            names = {name for name in archive.namelist() if not name.endswith("/")}
        self.assertEqual(names, expected)
        self.assertEqual(os.path.basename(self.path), TOP + ".zip")

    def test_readme_has_cr_lf_line_ends(self):
        with open(os.path.join(SOURCE, "README.md"), "rb") as f:
            source = f.read()
        with open(os.path.join(FOLDER, "root", TOP, "README.txt"), "rb") as f:
            text = f.read()
        self.assertEqual(text, crlf(source))
        self.assertEqual(text.count(b"\n"), text.count(b"\r\n"))
        self.assertTrue(text.endswith(b"\r\n"))

    def test_program_is_for_64_bit_windows(self):
        with open(os.path.join(FOLDER, "root", TOP, "centro.exe"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:2], b"MZ")
        (header,) = struct.unpack_from("<I", data, 0x3C)
        self.assertEqual(data[header:header + 4], b"PE\0\0")
        (machine,) = struct.unpack_from("<H", data, header + 4)
        self.assertEqual(machine, 0x8664)
        # A console program: subsystem 3 in the optional header.
        (subsystem,) = struct.unpack_from("<H", data, header + 24 + 68)
        self.assertEqual(subsystem, 3)


if __name__ == "__main__":
    unittest.main()
