"""The Debian package as make_package.py made and unpacked it: its control
fields, its files and their modes, the compressed manual pages and changelog,
and lintian's verdict.

  CENTRO_PACKAGE_FOLDER  the folder of make_package.py (out/ and root/)
  CENTRO_VERSION         the project's version
  CENTRO_SOURCE_DIR      the sources (for the README)
  CENTRO_MANUAL          the manual page of the build
  CENTRO_MANUAL_IT       its Italian translation
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import unittest

FOLDER = os.environ["CENTRO_PACKAGE_FOLDER"]
VERSION = os.environ["CENTRO_VERSION"]
ROOT = os.path.join(FOLDER, "root")


def run(*words):
    return subprocess.run(words, check=True, stdout=subprocess.PIPE, text=True).stdout


def package_file():
    (path,) = glob.glob(os.path.join(FOLDER, "out", "*.deb"))
    return path


def control_fields():
    """The control file's fields; continuation lines kept with their field."""
    fields = {}
    name = None
    for line in run("dpkg-deb", "-f", package_file()).splitlines():
        if line.startswith(" "):
            fields[name] += "\n" + line
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def ldconfig():
    """ldconfig, which Debian keeps in /sbin: a user's PATH lacks it."""
    path = shutil.which("ldconfig", path=os.pathsep.join(
        [os.environ.get("PATH", ""), "/usr/local/sbin", "/usr/sbin", "/sbin"]))
    if path is None:
        raise AssertionError("no ldconfig on the PATH or in /sbin (package libc-bin)")
    return path


def library_packages(binary):
    """The Debian packages that hold the shared libraries the binary needs,
    found from its NEEDED entries and the dynamic linker's cache."""
    needed = re.findall(r"^\s*NEEDED\s+(\S+)$", run("objdump", "-p", binary), re.M)
    cache = {}
    for line in run(ldconfig(), "-p").splitlines():
        match = re.match(r"^\s*(\S+) \(libc6,x86-64[^)]*\) => (\S+)$", line)
        if match:
            cache.setdefault(match.group(1), match.group(2))
    owners = set()
    for soname in needed:
        path = os.path.realpath(cache[soname])
        # dpkg knows the library by the path its package installed, which
        # on a merged /usr may be the one without /usr.
        for candidate in (path, re.sub(r"^/usr", "", path)):
            done = subprocess.run(["dpkg-query", "-S", candidate], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
            if done.returncode == 0:
                owners.add(done.stdout.split(":")[0])
                break
        else:
            raise AssertionError("no package holds %s (%s)" % (soname, path))
    return owners


class ControlTest(unittest.TestCase):

    def test_fields(self):
        fields = control_fields()
        self.assertEqual(fields["Package"], "centro")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Architecture"], run("dpkg", "--print-architecture").strip())
        self.assertEqual(fields["Section"], "utils")
        self.assertEqual(fields["Priority"], "optional")
        self.assertRegex(fields["Maintainer"], r"^[^<>@]+ <[^<>@\s]+@[^<>@\s]+\.[^<>@\s]+>$")
        synopsis, *extended = fields["Description"].split("\n")
        self.assertRegex(synopsis, r"^[a-z].{10,78}[^.]$")
        self.assertGreater(len(extended), 3)
        for line in extended:
            self.assertLessEqual(len(line), 80, line)

    def test_dependencies_are_the_packages_of_the_needed_libraries(self):
        depends = control_fields()["Depends"]
        named = {re.match(r"\s*([^\s(]+)", item).group(1) for item in depends.split(",")}
        self.assertEqual(named, library_packages(os.path.join(ROOT, "usr/bin/centro")))
        # dpkg-shlibdeps gives each a lowest version.
        for item in depends.split(","):
            self.assertRegex(item.strip(), r"^\S+ \(>= [^)]+\)$")


class ContentsTest(unittest.TestCase):

    def test_files_owners_and_modes(self):
        listing = run("dpkg-deb", "-c", package_file())
        entries = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path] = (mode, owner)
        files = {
            "./usr/bin/centro": "-rwxr-xr-x",
            "./usr/share/man/man1/centro.1.gz": "-rw-r--r--",
            "./usr/share/man/it/man1/centro.1.gz": "-rw-r--r--",
            "./usr/share/doc/centro/README.md": "-rw-r--r--",
            "./usr/share/doc/centro/copyright": "-rw-r--r--",
            "./usr/share/doc/centro/changelog.gz": "-rw-r--r--",
        }
        folders = {os.path.dirname(path) + "/" for path in files}
        for folder in list(folders):
            while folder != "./":
                folders.add(folder)
                folder = os.path.dirname(folder.rstrip("/")) + "/"
        expected = dict(files, **{folder: "drwxr-xr-x" for folder in folders})
        self.assertEqual(sorted(entries), sorted(expected))
        for path, (mode, owner) in entries.items():
            with self.subTest(path):
                self.assertEqual(mode, expected[path])
                self.assertEqual(owner, "root/root")

    def test_readme_is_the_sources(self):
        with open(os.path.join(os.environ["CENTRO_SOURCE_DIR"], "README.md"), "rb") as f:
            source = f.read()
        with open(os.path.join(ROOT, "usr/share/doc/centro/README.md"), "rb") as f:
            self.assertEqual(f.read(), source)

    def test_compressed_files_carry_no_name_or_time(self):
        with open(os.environ["CENTRO_MANUAL"], "rb") as f:
            manual = f.read()
        with open(os.environ["CENTRO_MANUAL_IT"], "rb") as f:
            italian = f.read()
        cases = [("usr/share/man/man1/centro.1.gz", manual), ("usr/share/man/it/man1/centro.1.gz", italian),
                 ("usr/share/doc/centro/changelog.gz", None)]
        for path, plain in cases:
            with self.subTest(path), open(os.path.join(ROOT, path), "rb") as f:
                data = f.read()
                self.assertEqual(data[:3], b"\x1f\x8b\x08")
                self.assertEqual(data[3] & 0x08, 0, "a file name in the gzip header")
                self.assertEqual(data[4:8], b"\0\0\0\0", "a time stamp in the gzip header")
                self.assertEqual(data[8], 2, "not compressed with -9")
                if plain is not None:
                    self.assertEqual(gzip.decompress(data), plain)

    def test_changelog_entry_is_this_version(self):
        with gzip.open(os.path.join(ROOT, "usr/share/doc/centro/changelog.gz"), "rt") as f:
            first = f.readline()
        self.assertTrue(first.startswith("centro (%s) " % VERSION), first)

    def test_manual_pages_name_this_version(self):
        for path in ("usr/share/man/man1/centro.1.gz", "usr/share/man/it/man1/centro.1.gz"):
            with self.subTest(path), gzip.open(os.path.join(ROOT, path), "rt") as f:
                heading = next(line for line in f if line.startswith(".TH "))
                self.assertIn('"centro %s"' % VERSION, heading)


class LintianTest(unittest.TestCase):

    def test_no_errors_or_warnings(self):
        done = subprocess.run(["lintian", "--pedantic", "--display-info", package_file()],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        print(done.stdout)
        complaints = [line for line in done.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(complaints, [])
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
