"""What the checks of the Debian package and of the RPM share: where the
build left the package, and the modes its entries must have whatever umask
it was built under."""

import glob
import os


def built_package(ending):
    """The one package of `ending` the build left in its output folder."""
    (package,) = glob.glob(os.path.join(os.environ["BRAMIL_PACKAGES"], "sortie", "*." + ending))
    return package


def check_modes(test, modes, programs):
    """Folders and `programs` 0755, every other file 0644: `modes` maps each
    path to its mode as ls -l writes it."""
    for path, mode in sorted(modes.items()):
        with test.subTest(path=path):
            if mode.startswith("d"):
                test.assertEqual(mode, "drwxr-xr-x")
            else:
                test.assertEqual(mode, "-rwxr-xr-x" if path in programs else "-rw-r--r--")
