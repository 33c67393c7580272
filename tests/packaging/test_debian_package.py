"""The Debian package, seen through the tools a user or a distribution
would look at it with."""

import configparser
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from manifest import manifest
from pictures import read_png, source_path

RUNTIME_DEPENDENCIES = ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libbrotli1")
HICOLOR_SIZES = (32, 128, 256)


def tool(*arguments):
    return subprocess.run(
        arguments, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT
    ).stdout.decode("utf-8")


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        packages = os.environ["BRAMIL_PACKAGES"]
        (cls.package,) = glob.glob(os.path.join(packages, "sortie", "*.deb"))
        cls.companion = os.path.join(packages, "compagnon")
        cls.manifest = manifest()
        cls.identifier = cls.manifest["identifier"]
        cls.root = tempfile.mkdtemp()
        tool("dpkg-deb", "--extract", cls.package, cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def installed(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def field(self, name):
        return tool("dpkg-deb", "--field", self.package, name).rstrip("\n")

    def contents(self):
        """Path -> (mode, link target) of every entry, as dpkg-deb lists them."""
        entries = {}
        for line in tool("dpkg-deb", "--contents", self.package).splitlines():
            mode, _, _, _, _, rest = line.split(None, 5)
            path, _, target = rest.partition(" -> ")
            entries[path.removeprefix(".").rstrip("/")] = (mode, target or None)
        return entries

    def test_debian_package_carries_the_manifest_identity_and_its_runtime_dependencies(self):
        info = tool("dpkg-deb", "--info", self.package)
        self.assertIn(f" Package: {self.manifest['packageName']}\n", info)
        self.assertEqual(self.field("Version"), self.manifest["version"])
        self.assertEqual(self.field("Description").splitlines()[0], self.manifest["description"])
        self.assertEqual(self.field("Architecture"), tool("dpkg", "--print-architecture").strip())
        depends = {
            re.split(r"[ (]", alternative.strip())[0]
            for clause in self.field("Depends").split(",")
            for alternative in clause.split("|")
        }
        for dependency in RUNTIME_DEPENDENCIES:
            with self.subTest(dependency=dependency):
                self.assertIn(dependency, depends)

    def test_debian_package_lays_the_launcher_and_companion_out_under_one_root(self):
        entries = self.contents()
        root = f"/usr/lib/{self.manifest['packageName']}"
        mode, _ = entries[f"{root}/bramil"]
        self.assertTrue(mode.startswith("-rwxr-xr-x"), f"launcher mode {mode}")
        mode, target = entries["/usr/bin/bramil"]
        self.assertTrue(mode.startswith("l"), "/usr/bin/bramil is not a link")
        self.assertEqual(os.path.normpath(os.path.join("/usr/bin", target)), f"{root}/bramil")

        with open(os.path.join(self.companion, "app", "server.py"), "rb") as shipped:
            with open(self.installed("lib", "bramil", "app", "server.py"), "rb") as installed:
                self.assertEqual(installed.read(), shipped.read())
        self.assertIn(f"{root}/python/bin/python3", entries)
        caches = [path for path in entries if "__pycache__" in path or path.endswith(".pyc")]
        self.assertEqual(caches, [], "byte-code caches of the companion were packaged")

        with open(self.installed("share", "doc", "bramil", "copyright"), "rb") as copyright_file:
            with open(source_path("LICENCE.txt"), "rb") as licence:
                self.assertEqual(copyright_file.read(), licence.read())

    def test_debian_package_puts_the_mascot_into_the_hicolor_theme_at_32_128_and_256(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size):
                image = read_png(
                    self.installed("share", "icons", "hicolor", f"{size}x{size}", "apps",
                                   f"{self.identifier}.png")
                )
                self.assertEqual((image.width, image.height), (size, size))

    def test_desktop_entry_passes_desktop_file_validate_and_starts_the_linked_launcher(self):
        entry = self.installed("share", "applications", f"{self.identifier}.desktop")
        self.assertEqual(tool("desktop-file-validate", entry), "")
        desktop = configparser.ConfigParser(interpolation=None)
        desktop.optionxform = str
        desktop.read(entry, encoding="utf-8")
        section = desktop["Desktop Entry"]
        self.assertEqual(section["Name"], self.manifest["productName"])
        self.assertEqual(section["Comment"], self.manifest["description"])
        self.assertEqual(section["Icon"], self.identifier)
        self.assertEqual(section["Exec"].split()[0], "bramil")
        self.assertIn("/usr/bin/bramil", self.contents())

    def test_metainfo_passes_appstreamcli_validate_and_names_the_desktop_entry(self):
        metainfo = self.installed("share", "metainfo", f"{self.identifier}.metainfo.xml")
        tool("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), self.identifier)
        self.assertEqual(component.findtext("name"), self.manifest["productName"])
        launchable = component.findtext("launchable")
        self.assertEqual(launchable, f"{self.identifier}.desktop")
        self.assertTrue(os.path.isfile(self.installed("share", "applications", launchable)))
        self.assertEqual(component.find("releases/release").get("version"),
                         self.manifest["version"])


if __name__ == "__main__":
    unittest.main()
