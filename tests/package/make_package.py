"""Makes a package of the build with CPack and unpacks it, for the package
tests that follow.

  make_package.py CPACK DEB|ZIP CPACK_CONFIG FOLDER

FOLDER is emptied first. The package goes into FOLDER/out and its contents
into FOLDER/root: the Debian package is unpacked with dpkg-deb -x, so nothing
is installed on the system."""

import glob
import os
import shutil
import subprocess
import sys
import zipfile

SUFFIX = {"DEB": ".deb", "ZIP": ".zip"}


def main(cpack, generator, config, folder):
    shutil.rmtree(folder, ignore_errors=True)
    out = os.path.join(folder, "out")
    root = os.path.join(folder, "root")
    os.makedirs(root)
    subprocess.run([cpack, "-G", generator, "--config", config, "-B", out], check=True)
    made = glob.glob(os.path.join(out, "*" + SUFFIX[generator]))
    if len(made) != 1:
        sys.exit("expected one %s package in %s, found %s" % (generator, out, made or "none"))
    if generator == "DEB":
        subprocess.run(["dpkg-deb", "-x", made[0], root], check=True)
    else:
        with zipfile.ZipFile(made[0]) as archive:
            archive.extractall(root)
    print("made and unpacked", made[0])


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[2] not in SUFFIX:
        sys.exit(__doc__)
    main(*sys.argv[1:])
