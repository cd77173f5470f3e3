"""The layers of the program: the check of the includes on small trees that
break the rule, and a plain build of a copy of the sources with one wrong-way
include, which must stop before anything is compiled."""

import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["CENTRO_SOURCE_DIR"]
CMAKE = os.environ.get("CENTRO_CMAKE", "cmake")
CHECK = os.path.join(SOURCE, "cmake", "check-layers.cmake")
# The layers and the closed folders of the small trees, as the build hands
# its own to the check.
LAYERS = "arithmetic,platform,compute,input+output,run"
CLOSED = "platform/posix,platform/wasi"


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


class IncludeCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        # A tree that keeps the rule: each layer includes those below, the
        # headers under src, its own folder and a bare platform header.
        write(self.root, "src/error_numbers.h", "#pragma once\n#include <cstddef>\n")
        write(self.root, "src/arithmetic/extended.h", '#pragma once\n#include "arithmetic/double_bits.h"\n')
        write(self.root, "src/arithmetic/double_bits.h", "#pragma once\n")
        write(self.root, "src/platform/platform.h",
              '#pragma once\n#include "platform_handle.h"\n#include "arithmetic/extended.h"\n')
        write(self.root, "src/platform/posix/platform_handle.h", "#pragma once\n")
        write(self.root, "src/platform/posix/system_calls.h", '#pragma once\n#include "platform/platform.h"\n')
        write(self.root, "src/platform/posix/platform_posix.cpp",
              '#include "platform/posix/system_calls.h"\n#include "platform_handle.h"\n')
        write(self.root, "src/platform/wasi/platform_handle.h", "#pragma once\n")
        write(self.root, "src/compute/relax.h",
              '#pragma once\n#include "platform/platform.h"\n#include "error_numbers.h"\n')
        # A sub-folder is of its top folder's layer: its files include one
        # another, and their own folder's headers by a bare name.
        write(self.root, "src/compute/team/worker_team.h",
              '#pragma once\n#include "platform/platform.h"\n')
        write(self.root, "src/compute/kernels/kernel-inl.h", "// pasted\n")
        write(self.root, "src/compute/kernels/variant.cpp",
              '#include "compute/relax.h"\n#include "compute/team/worker_team.h"\n'
              '#include "kernel-inl.h"\n')
        write(self.root, "src/input/reader.h", '#pragma once\n#include "compute/relax.h"\n')
        write(self.root, "src/output/render.h", '#pragma once\n#include "compute/relax.h"\n')
        write(self.root, "src/run/main.cpp",
              '#include "input/reader.h"\n#include "output/render.h"\n#include <cstdio>\n')

    def check(self, stamp=None):
        command = [CMAKE, "-DCENTRO_SOURCE=" + self.root, "-DCENTRO_LAYERS=" + LAYERS,
                   "-DCENTRO_CLOSED_FOLDERS=" + CLOSED]
        if stamp:
            command.append("-DCENTRO_STAMP=" + stamp)
        return subprocess.run(command + ["-P", CHECK], capture_output=True, text=True)

    def test_a_tree_that_keeps_the_rule_passes_and_names_what_it_read(self):
        stamp = os.path.join(self.root, "layers.stamp")
        result = self.check(stamp)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(os.path.exists(stamp))
        with open(stamp + ".d", encoding="utf-8") as depfile:
            read = depfile.read()
        self.assertTrue(read.startswith(stamp + ":"))
        for path in ("src/run/main.cpp", "src/platform/posix/platform_handle.h", "src/error_numbers.h"):
            self.assertIn(os.path.join(self.root, path), read)

    def test_each_wrong_way_include_is_named_with_its_rule(self):
        cases = [
            ("src/arithmetic/double_bits.h", '#include "compute/relax.h"',
             'src/arithmetic/double_bits.h includes "compute/relax.h": arithmetic may not include compute, a layer above its own'),
            ("src/compute/relax.h", '#include "run/main.cpp"',
             'src/compute/relax.h includes "run/main.cpp": compute may not include run, a layer above its own'),
            ("src/compute/kernels/variant.cpp", '#include "output/render.h"',
             'src/compute/kernels/variant.cpp includes "output/render.h": compute may not include output, a layer above its own'),
            ("src/input/reader.h", '#include "output/render.h"',
             'src/input/reader.h includes "output/render.h": input may not include output, the other folder of its layer'),
            ("src/output/render.h", '  #  include "input/reader.h" // spaced',
             'src/output/render.h includes "input/reader.h": output may not include input, the other folder of its layer'),
            ("src/arithmetic/extended.h", '#include "platform_handle.h"',
             'src/arithmetic/extended.h includes "platform_handle.h": arithmetic may not include platform'),
            ("src/error_numbers.h", '#include "compute/relax.h"',
             'src/error_numbers.h includes "compute/relax.h": a header directly under src includes nothing of the layers'),
            # A system's folder is closed to every layer above the platform,
            # by its path or by a bare name, and to the other systems.
            ("src/compute/relax.h", '#include "platform/posix/system_calls.h"',
             'src/compute/relax.h includes "platform/posix/system_calls.h": platform/posix is closed: '
             'only its own files and those directly in platform include it'),
            ("src/run/main.cpp", '#include "platform_handle.h"',
             'src/run/main.cpp includes "platform_handle.h": platform/posix is closed'),
            ("src/platform/wasi/platform_handle.h", '#include "platform/posix/system_calls.h"',
             'src/platform/wasi/platform_handle.h includes "platform/posix/system_calls.h": platform/posix is closed'),
        ]
        for path, line, message in cases:
            with self.subTest(path=path, line=line):
                full = os.path.join(self.root, path)
                with open(full, encoding="utf-8") as original:
                    kept = original.read()
                stamp = os.path.join(self.root, "layers.stamp")
                try:
                    with open(full, "a", encoding="utf-8") as out:
                        out.write(line + "\n")
                    result = self.check(stamp)
                finally:
                    with open(full, "w", encoding="utf-8") as out:
                        out.write(kept)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, " ".join(result.stderr.split()))
                self.assertIn("1 include(s) against the layers", result.stderr)
                self.assertFalse(os.path.exists(stamp))

    def test_a_folder_that_is_no_layer_is_refused(self):
        write(self.root, "src/extra/helper.h", "#pragma once\n")
        result = self.check()
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("src/extra/helper.h: its folder 'extra' is no layer", result.stderr)

    def test_the_layers_come_from_the_caller(self):
        # The order is the one handed in, not one of the check's own: with
        # compute below the platform, the platform may not include it.
        write(self.root, "src/platform/uses_compute.h", '#pragma once\n#include "compute/relax.h"\n')
        result = self.check()
        self.assertIn('platform may not include compute, a layer above its own', " ".join(result.stderr.split()))
        command = [CMAKE, "-DCENTRO_SOURCE=" + self.root, "-DCENTRO_LAYERS=arithmetic,compute,platform,input+output,run",
                   "-P", CHECK]
        reordered = subprocess.run(command, capture_output=True, text=True)
        self.assertIn('compute may not include platform, a layer above its own', " ".join(reordered.stderr.split()))
        self.assertIn("(arithmetic < compute < platform < input, output < run", " ".join(reordered.stderr.split()))
        without = subprocess.run([CMAKE, "-DCENTRO_SOURCE=" + self.root, "-P", CHECK], capture_output=True, text=True)
        self.assertNotEqual(without.returncode, 0)
        self.assertIn("-DCENTRO_LAYERS", without.stderr)


@unittest.skipUnless(os.environ.get("CENTRO_LAYERS_BUILD"), "a build of a copy of the sources runs in the plain build only")
class WrongWayBuild(unittest.TestCase):
    def test_a_plain_release_build_stops_before_compiling(self):
        # An include of a layer above, and one of a system's own folder from
        # above the platform: the build's own list of layers and closed
        # folders reaches the check.
        cases = [
            ("centre.h", '#include "output/format_cost.h"',
             'src/compute/centre.h includes "output/format_cost.h": compute may not include output'),
            ("centre.cpp", '#include "platform/posix/system_calls.h"',
             'src/compute/centre.cpp includes "platform/posix/system_calls.h": platform/posix is closed'),
        ]
        for name, line, message in cases:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as work:
                copy = os.path.join(work, "source")
                shutil.copytree(SOURCE, copy, ignore=shutil.ignore_patterns(".git", "build", "build-*"))
                with open(os.path.join(copy, "src", "compute", name), "a", encoding="utf-8") as out:
                    out.write(line + "\n")
                build = os.path.join(work, "build")
                configured = subprocess.run([CMAKE, "-S", copy, "-B", build, "-DCMAKE_BUILD_TYPE=Release"],
                                            capture_output=True, text=True)
                self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
                built = subprocess.run([CMAKE, "--build", build], capture_output=True, text=True)
                self.assertNotEqual(built.returncode, 0)
                self.assertIn(message, " ".join((built.stdout + built.stderr).split()))
                objects = [name for _, _, names in os.walk(build) for name in names if name.endswith(".o")]
                self.assertEqual(objects, [])
                self.assertFalse(os.path.exists(os.path.join(build, "centro")))

if __name__ == "__main__":
    unittest.main()
