"""CPack refuses to make the Debian package without the tools that give it
its dependencies (dpkg-shlibdeps, of dpkg-dev) and its file types (file):
in a mount namespace of its own, each in turn is covered by a file that
cannot be run, and cpack must then stop with a message naming the package
to install, and make no package.

  CENTRO_CPACK         the cpack command
  CENTRO_CPACK_CONFIG  CPackConfig.cmake of the build
"""

import os
import shutil
import subprocess
import tempfile
import unittest

CPACK = os.environ["CENTRO_CPACK"]
CONFIG = os.environ["CENTRO_CPACK_CONFIG"]


def namespaces_work():
    done = subprocess.run(["unshare", "-rm", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return done.returncode == 0


class MissingToolTest(unittest.TestCase):

    @unittest.skipUnless(namespaces_work(), "this system lets no one make a mount namespace (unshare -rm)")
    def test_no_package_without_the_tool(self):
        for program, package in (("dpkg-shlibdeps", "dpkg-dev"), ("file", "file")):
            with self.subTest(program), tempfile.TemporaryDirectory() as out:
                path = shutil.which(program)
                self.assertIsNotNone(path, "%s is needed to run this test" % program)
                # Every place where CPack looks for the program: the PATH's
                # folders, and the system's (/usr/bin, /bin).
                hidden = {os.path.realpath(path)}
                for folder in os.environ["PATH"].split(os.pathsep) + ["/usr/bin", "/bin"]:
                    candidate = os.path.join(folder, program)
                    if os.path.exists(candidate):
                        hidden.add(candidate)
                mounts = " && ".join("mount --bind /dev/null '%s'" % p for p in sorted(hidden))
                done = subprocess.run(
                    ["unshare", "-rm", "sh", "-c", mounts + ' && exec "$@"', "sh",
                     CPACK, "-G", "DEB", "--config", CONFIG, "-B", out],
                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
                self.assertNotEqual(done.returncode, 0, done.stdout)
                message = " ".join(done.stdout.split())
                self.assertIn("The Debian package needs dpkg-shlibdeps (package dpkg-dev)", message)
                self.assertIn("apt-get install --no-install-recommends %s)" % package, message)
                made = [name for _, _, names in os.walk(out) for name in names if name.endswith(".deb")]
                self.assertEqual(made, [])


if __name__ == "__main__":
    unittest.main()
