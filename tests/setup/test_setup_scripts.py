"""The README's set-up commands (scripts/build-and-start.sh and
scripts/run-tests.sh, with scripts/require-packages.sh) on a copy of the
sources: the messages and exit statuses when they cannot do their job, and a
whole build and start of the tool, also after a failed configuration.

  CENTRO_SOURCE_DIR  the sources
  CENTRO_FIXTURES    the end-to-end fixtures
"""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SOURCE = os.environ["CENTRO_SOURCE_DIR"]
FIXTURES = os.environ["CENTRO_FIXTURES"]
ABSENT = "centro-test-no-such-package"
NOBODY = 65534


def copy_of_sources(into):
    """The sources without build folders or history, readable by everyone."""
    def ignored(folder, names):
        top = os.path.samefile(folder, SOURCE)
        return [n for n in names if n in (".git", "__pycache__") or (top and n.startswith("build"))]
    target = os.path.join(into, "centro")
    shutil.copytree(SOURCE, target, ignore=ignored)
    os.chmod(into, 0o755)
    return target


def environment(**changes):
    env = {k: v for k, v in os.environ.items() if k not in ("CXX", "CXXFLAGS", "APT_CONFIG")}
    env.update(changes)
    return env


def run(words, *, stdin=b"", env=None, as_nobody=False):
    if as_nobody and os.geteuid() == 0:
        words = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + words
    return subprocess.run(words, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env or environment(), timeout=600)


class RequirePackagesTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.sources = copy_of_sources(cls.folder)
        cls.script = os.path.join(cls.sources, "scripts", "require-packages.sh")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_installed_packages_need_nothing(self):
        done = run([self.script, "the job", "dpkg", "coreutils"], as_nobody=True)
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

    def test_without_root_one_line_names_the_packages_and_the_command(self):
        done = run([self.script, "the job", "dpkg", ABSENT, "coreutils", ABSENT + "-2"], as_nobody=True)
        missing = "%s %s-2" % (ABSENT, ABSENT)
        self.assertEqual(done.stderr.decode(),
                         "centro: the job needs packages that are not installed: %s; "
                         "install them with: sudo apt-get install %s\n" % (missing, missing))
        self.assertEqual((done.returncode, done.stdout), (1, b""))

    @unittest.skipUnless(os.geteuid() == 0, "installing needs root")
    def test_unreachable_archive(self):
        # apt-get with its own lists and sources, which name a port where
        # nothing listens: the system's package lists are not touched.
        apt = os.path.join(self.folder, "apt")
        for sub in ("lists/partial", "cache/archives/partial", "sources.list.d"):
            os.makedirs(os.path.join(apt, sub), exist_ok=True)
        with open(os.path.join(apt, "sources.list"), "w") as f:
            f.write("deb http://127.0.0.1:9/debian stable main\n")
        config = os.path.join(apt, "apt.conf")
        with open(config, "w") as f:
            f.write('Dir::Etc::SourceList "%s/sources.list";\n' % apt
                    + 'Dir::Etc::SourceParts "%s/sources.list.d";\n' % apt
                    + 'Dir::State::Lists "%s/lists";\n' % apt
                    + 'Dir::Cache "%s/cache";\n' % apt
                    + 'Acquire::Retries "0";\n')
        done = run([self.script, "the job", ABSENT], env=environment(APT_CONFIG=config))
        last = done.stderr.decode().rstrip("\n").split("\n")[-1]
        self.assertEqual(last, "centro: cannot install %s for the job: the package archive cannot be "
                         "reached (no network?); see apt-get's messages above" % ABSENT)
        self.assertEqual((done.returncode, done.stdout), (1, b""))


class ProcessorTest(unittest.TestCase):

    def test_32_bit_processors_stop_before_anything_is_done(self):
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            for script in ("build-and-start.sh", "run-tests.sh"):
                with self.subTest(script):
                    done = run(["setarch", "i686", os.path.join(sources, "scripts", script)])
                    self.assertEqual(done.stderr.decode(),
                                     "centro: this machine's processor is i686, a 32-bit one; centro is built "
                                     "for 64-bit processors only\n")
                    self.assertEqual((done.returncode, done.stdout), (1, b""))
            self.assertEqual([name for name in os.listdir(sources) if name.startswith("build")], [])


class BuildAndStartTest(unittest.TestCase):

    def test_builds_the_tool_alone_and_recovers_from_a_failed_configuration(self):
        with open(os.path.join(FIXTURES, "console_fractions.in"), "rb") as f:
            dialogue = f.read()
        with open(os.path.join(FIXTURES, "console_fractions.out"), "rb") as f:
            transcript = f.read()
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            script = os.path.join(sources, "scripts", "build-and-start.sh")
            # A 32-bit target: the configuration stops and says why; the tool
            # is not built.
            done = run([script], stdin=dialogue,
                       env=environment(CXXFLAGS="-m32", CMAKE_BUILD_PARALLEL_LEVEL="3"))
            self.assertEqual((done.returncode, done.stdout), (1, b""))
            self.assertIn(b"-m32", done.stderr)
            self.assertIn(b"centro: the build cannot be configured (see above)\n", done.stderr)
            self.assertFalse(os.path.exists(os.path.join(sources, "build", "centro")))
            # The same folder, without the flag: the stale configuration is
            # made afresh, the tool built and started on the piped dialogue;
            # standard output holds the tool's output alone.
            done = run([script], stdin=dialogue, env=environment(CMAKE_BUILD_PARALLEL_LEVEL="3"))
            self.assertEqual(done.stdout, transcript, done.stderr.decode(errors="replace"))
            self.assertEqual(done.returncode, 0)
            # No test was configured or built.
            self.assertFalse(os.path.exists(os.path.join(sources, "build", "tests")))
            mode = os.stat(os.path.join(sources, "build", "centro")).st_mode
            self.assertTrue(mode & stat.S_IXUSR)


if __name__ == "__main__":
    unittest.main()
