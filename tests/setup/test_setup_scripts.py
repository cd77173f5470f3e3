"""The README's set-up commands (scripts/build-and-start.sh,
scripts/run-tests.sh and scripts/make-packages.sh, with
scripts/require-packages.sh, and bench/run-comparisons.sh) on a copy of the
sources: the messages and exit statuses when they cannot do their job, the
packages each one names, a whole build and start of the tool, also after a
failed configuration, and the Debian package made by its script.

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


def programs_without(into, *names):
    """A folder of links to every program on the PATH but the named ones,
    readable by everyone: as a PATH, a system that lacks them."""
    folder = os.path.join(into, "bin-without-" + "-".join(names))
    os.makedirs(folder, exist_ok=True)  # shared by the cases that lack the same programs
    for directory in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            path = os.path.join(directory, name)
            link = os.path.join(folder, name)
            if name not in names and not os.path.lexists(link) and os.access(path, os.X_OK) \
                    and not os.path.isdir(path):
                os.symlink(os.path.realpath(path), link)
    os.chmod(into, 0o755)
    return folder


def no_packages(into):
    """A folder with a dpkg-query that knows no package: put first on the
    PATH, every package seems to be missing."""
    folder = os.path.join(into, "no-packages")
    os.mkdir(folder)
    with open(os.path.join(folder, "dpkg-query"), "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(folder, 0o755)
    os.chmod(os.path.join(folder, "dpkg-query"), 0o755)
    return folder


def environment(**changes):
    env = {k: v for k, v in os.environ.items() if k not in ("CXX", "CXXFLAGS", "APT_CONFIG")}
    env.update(changes)
    return env


def run(words, *, stdin=b"", env=None, as_nobody=False, cwd=None):
    if as_nobody and os.geteuid() == 0:
        words = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + words
    return subprocess.run(words, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env or environment(), cwd=cwd, timeout=600)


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
        # The command installs what the scripts install as root, without the
        # recommended packages, through sudo only where there is one.
        missing = "%s %s-2" % (ABSENT, ABSENT)
        with_sudo = os.path.join(self.folder, "with-sudo")
        os.makedirs(with_sudo, exist_ok=True)
        with open(os.path.join(with_sudo, "sudo"), "w") as f:
            f.write("#!/bin/sh\nexit 1\n")
        os.chmod(with_sudo, 0o755)
        os.chmod(os.path.join(with_sudo, "sudo"), 0o755)
        cases = [
            ("with sudo", with_sudo + os.pathsep + os.environ["PATH"],
             "install them with: sudo apt-get install --no-install-recommends %s" % missing),
            ("without sudo", programs_without(self.folder, "sudo"),
             "install them as root with: apt-get install --no-install-recommends %s" % missing),
        ]
        for name, path, how in cases:
            with self.subTest(name):
                done = run([self.script, "the job", "dpkg", ABSENT, "coreutils", ABSENT + "-2"],
                           env=environment(PATH=path), as_nobody=True)
                self.assertEqual(done.stderr.decode(),
                                 "centro: the job needs packages that are not installed: %s; %s\n"
                                 % (missing, how))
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


class NamedPackagesTest(unittest.TestCase):
    """Each script names what it installs: on a system where nothing seems
    installed (a dpkg-query that knows no package) and as a user who is not
    root, it stops at once with the one line of require-packages.sh."""

    CASES = [
        ("scripts/build-and-start.sh", "building centro", "cmake make g++"),
        ("scripts/make-packages.sh", "making the packages",
         "cmake dpkg-dev file g++ g++-mingw-w64-x86-64 make"),
        ("bench/run-comparisons.sh", "running the comparisons",
         "cmake make g++ libbenchmark-dev python3 coreutils python3-numpy python3-scipy"),
    ]

    def test_scripts_name_their_packages(self):
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            fake = no_packages(folder)
            path = fake + os.pathsep + programs_without(folder, "sudo")
            for script, job, packages in self.CASES:
                with self.subTest(script):
                    done = run([os.path.join(sources, script)], env=environment(PATH=path), as_nobody=True)
                    self.assertEqual(done.stderr.decode(),
                                     "centro: %s needs packages that are not installed: %s; install them "
                                     "as root with: apt-get install --no-install-recommends %s\n"
                                     % (job, packages, packages))
                    self.assertEqual((done.returncode, done.stdout), (1, b""))
            self.assertEqual([name for name in os.listdir(sources) if name.startswith("build")], [])

    def test_short_comparisons_need_no_scipy(self):
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            fake = no_packages(folder)
            done = run([os.path.join(sources, "bench/run-comparisons.sh"), "--short"],
                       env=environment(PATH=fake + os.pathsep + os.environ["PATH"]), as_nobody=True)
            self.assertIn(b"needs packages that are not installed: cmake make g++ libbenchmark-dev python3 "
                          b"coreutils;", done.stderr)
            self.assertEqual(done.returncode, 1)


def suite_packages(suite):
    """The packages that scripts/run-tests.sh installs for a suite."""
    script = os.path.join(SOURCE, "scripts", "run-tests.sh")
    done = subprocess.run(["bash", "-c", 'eval "$(sed -n "/^suite_packages()/,/^}/p" "$0")"; suite_packages "$1"',
                          script, suite], stdout=subprocess.PIPE, check=True, text=True)
    return done.stdout.split()


class MissingCompilerTest(unittest.TestCase):
    """A workflow run by hand on a machine that lacks its compiler stops in
    its configuration with the packages to install, named as the test
    command names them, before CMake's own checks of the compiler."""

    CASES = [
        # workflow, programs the machine lacks, what stops, the packages
        ("windows", ["x86_64-w64-mingw32-%s%s" % (c, f) for c in ("gcc", "g++") for f in ("", "-posix")],
         "The Windows build", "g++-mingw-w64-x86-64"),
        ("linux-aarch64", ["aarch64-linux-gnu-gcc", "aarch64-linux-gnu-g++"],
         "The aarch64 Linux build", "g++-aarch64-linux-gnu"),
        ("linux-s390x", ["s390x-linux-gnu-gcc", "s390x-linux-gnu-g++"],
         "The s390x Linux build", "g++-s390x-linux-gnu"),
        ("fuzz", ["clang++"], "The fuzz build", "clang libclang-rt-14-dev"),
        ("clang", ["clang++"], "The Clang build", "clang"),
    ]

    def assertStopsNaming(self, workflow, sources, path, what, packages):
        done = run(["cmake", "--workflow", "--preset", workflow], cwd=sources, env=environment(PATH=path))
        output = " ".join(done.stderr.decode(errors="replace").split())
        self.assertIn("%s needs packages that are not installed: %s. Install them as root with: "
                      "apt-get install --no-install-recommends %s " % (what, packages, packages), output)
        for word in packages.split():
            self.assertIn(word, suite_packages(workflow))
        # No error of CMake's own follows (about the compiler, or the build
        # program, which is there).
        self.assertEqual(output.count("CMake Error"), 1, output)
        self.assertNotIn("compiler identification", done.stdout.decode(errors="replace"))
        self.assertNotEqual(done.returncode, 0)

    def test_missing_compiler(self):
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            for workflow, lacking, what, packages in self.CASES:
                with self.subTest(workflow):
                    self.assertStopsNaming(workflow, sources, programs_without(folder, *lacking), what, packages)

    def test_clang_without_its_fuzzer(self):
        # A clang++ that answers -print-file-name with the bare name of the
        # library, as Clang does for a library that it lacks; the
        # configuration stops before it compiles anything.
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            fake = os.path.join(folder, "clang-without-fuzzer")
            os.mkdir(fake)
            with open(os.path.join(fake, "clang++"), "w") as f:
                f.write('#!/bin/sh\ncase $1 in -print-file-name=*) echo "${1#-print-file-name=}"; exit 0 ;; esac\n'
                        'exit 1\n')
            os.chmod(os.path.join(fake, "clang++"), 0o755)
            self.assertStopsNaming("fuzz", sources, fake + os.pathsep + os.environ["PATH"],
                                   "The fuzz build", "libclang-rt-14-dev")


class MakePackagesTest(unittest.TestCase):

    def test_makes_the_debian_package_and_says_where(self):
        with tempfile.TemporaryDirectory() as folder:
            sources = copy_of_sources(folder)
            done = run([os.path.join(sources, "scripts", "make-packages.sh"), "deb"],
                       env=environment(CMAKE_BUILD_PARALLEL_LEVEL="3"))
            self.assertEqual(done.returncode, 0, done.stderr.decode(errors="replace"))
            (line,) = done.stdout.decode().splitlines()
            prefix = "centro: made the Debian package: "
            self.assertTrue(line.startswith(prefix), line)
            package = os.path.join(sources, line[len(prefix):])
            self.assertRegex(line, r"build/centro_[0-9.]+_amd64\.deb$")
            depends = subprocess.run(["dpkg-deb", "-f", package, "Depends"], check=True,
                                     stdout=subprocess.PIPE, text=True).stdout
            self.assertIn("libc6", depends)
            # The build folder holds the tool alone.
            self.assertFalse(os.path.exists(os.path.join(sources, "build", "tests")))
            done = run([os.path.join(sources, "scripts", "make-packages.sh"), "rpm"])
            self.assertEqual(done.stderr, b"centro: no package kind is called 'rpm'; the kinds are: deb zip web\n")
            self.assertEqual(done.returncode, 2)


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
