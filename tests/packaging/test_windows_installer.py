"""The Windows installer, run silently under Wine as a user would run it."""

import filecmp
import glob
import os
import struct
import subprocess
import unittest
import uuid

import shell_link
import wine
from manifest import manifest
from pictures import source_path

UNINSTALLER = "desinstaller.exe"
INSTALLED = ["bramil.exe", "bramil.ico", "LICENCE.txt", "WebView2Loader.dll",
             "LICENCE-WebView2.txt", UNINSTALLER, os.path.join("app", "server.py"),
             os.path.join("python", "python.exe")]
IMAGE_FILE_MACHINE_AMD64 = 0x8664
APP_USER_MODEL_ID = (uuid.UUID("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3"), 5)


def mentions(link, path):
    """Whether a shell link holds a path, in either of the encodings the
    format stores paths in."""
    return path.encode("utf-16-le") in link or path.encode("latin-1") in link


def installer_path():
    (installer,) = glob.glob(os.path.join(os.environ["BRAMIL_PACKAGES"], "sortie", "*.exe"))
    return installer


class WindowsInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = wine.Session(os.environ["BRAMIL_WINE"], os.environ["BRAMIL_WINE_DIR"])
        cls.installer = installer_path()
        cls.companion = os.path.join(os.environ["BRAMIL_PACKAGES"], "compagnon")
        cls.manifest = manifest()
        cls.product = cls.manifest["productName"]
        cls.uninstall_key = ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                             + cls.manifest["identifier"])

    def shortcuts(self):
        profile = self.wine.user_folder()
        return [
            os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                         "Programs", f"{self.product}.lnk"),
            os.path.join(profile, "Desktop", f"{self.product}.lnk"),
        ]

    def uninstall_entry(self):
        query = self.wine.run("reg", "query", self.uninstall_key)
        if query.returncode != 0:
            return None
        entry = {}
        for line in query.stdout.decode("utf-8", "replace").splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                entry[parts[0]] = parts[2]
        return entry

    def install(self, *arguments, debug="-all"):
        installed = self.wine.run(self.installer, "/S", *arguments, debug=debug)
        self.assertEqual(installed.returncode, 0)
        return installed.stdout.decode("utf-8", "replace")

    def uninstall(self, folder):
        self.assertEqual(self.wine.run(os.path.join(folder, UNINSTALLER), "/S").returncode, 0)

    def test_installer_installs_for_the_user_alone_and_its_uninstaller_removes_it_all(self):
        self.install()
        folder = os.path.join(self.wine.user_folder(), "AppData", "Local", "Programs", self.product)
        for name in INSTALLED:
            with self.subTest(installed=name):
                self.assertTrue(os.path.isfile(os.path.join(folder, name)), f"{name} missing")
        copies = {
            "bramil.exe": os.environ["BRAMIL_LAUNCHER"],
            "bramil.ico": source_path("lanceur", "icons", "icon.ico"),
            "WebView2Loader.dll": os.environ["BRAMIL_WEBVIEW2_LOADER"],
            "LICENCE-WebView2.txt": os.environ["BRAMIL_WEBVIEW2_LICENSE"],
            os.path.join("app", "server.py"): os.path.join(self.companion, "app", "server.py"),
        }
        for name, original in copies.items():
            with self.subTest(copy_of=original):
                self.assertTrue(filecmp.cmp(os.path.join(folder, name), original, shallow=False),
                                f"{name} differs from {original}")
        entry = self.uninstall_entry()
        self.assertIsNotNone(entry, "no uninstall entry for the user")
        self.assertEqual(entry["DisplayName"], self.product)
        self.assertEqual(entry["DisplayVersion"], self.manifest["version"])
        windows_folder = entry["InstallLocation"]
        self.assertEqual(self.wine.unix_path(windows_folder), folder)
        for shortcut in self.shortcuts():
            with self.subTest(shortcut=shortcut):
                with open(shortcut, "rb") as link:
                    data = link.read()
                for target in ("bramil.exe", "bramil.ico"):
                    self.assertTrue(mentions(data, f"{windows_folder}\\{target}"),
                                    f"the shortcut does not name {target}")

        self.uninstall(folder)
        self.assertFalse(os.path.exists(folder), "the installation folder is left behind")
        for shortcut in self.shortcuts():
            self.assertFalse(os.path.exists(shortcut), f"{shortcut} is left behind")
        self.assertIsNone(self.uninstall_entry(), "the uninstall entry is left behind")

    def test_shortcuts_carry_the_application_id(self):
        shell = self.install(debug="-all,fixme+shell")
        self.addCleanup(self.uninstall,
                        os.path.join(self.wine.user_folder(), "AppData", "Local", "Programs",
                                     self.product))
        shortcuts = self.shortcuts()
        stored = []
        for shortcut in shortcuts:
            with open(shortcut, "rb") as link:
                stored.append(shell_link.properties(link.read()).get(APP_USER_MODEL_ID))
        if stored == [None] * len(shortcuts) and "fixme:shell:propertystore_SetValue" in shell:
            # This shell's links answer for a property store but keep none:
            # all it shows is that each link was given a value and committed.
            for call in ("SetValue", "Commit"):
                self.assertEqual(shell.count(f"fixme:shell:propertystore_{call} "),
                                 len(shortcuts), call)
            self.skipTest("Wine's shell links keep no property store (its IPropertyStore "
                          "SetValue and Commit are stubs)")
        self.assertEqual(stored, [self.manifest["identifier"]] * len(shortcuts))

    def test_uninstaller_keeps_what_it_did_not_install(self):
        windows_folder = "C:\\Bramil-essai"
        self.install(f"/D={windows_folder}")
        folder = self.wine.unix_path(windows_folder)
        kept = os.path.join(folder, "app", "conversations.json")
        with open(kept, "w", encoding="utf-8") as conversations:
            conversations.write("[]\n")

        self.uninstall(folder)
        self.assertTrue(os.path.isfile(kept))
        left = sorted(os.path.relpath(os.path.join(path, name), folder)
                      for path, _, names in os.walk(folder) for name in names)
        self.assertEqual(left, [os.path.join("app", "conversations.json")])

    def test_installer_is_a_64_bit_program_that_asks_for_no_administrator_rights(self):
        with open(self.installer, "rb") as program:
            data = program.read()
        (header,) = struct.unpack_from("<I", data, 0x3C)
        self.assertEqual(data[header:header + 4], b"PE\0\0")
        (machine,) = struct.unpack_from("<H", data, header + 4)
        self.assertEqual(machine, IMAGE_FILE_MACHINE_AMD64)
        self.assertRegex(data, rb'<requestedExecutionLevel\s+level="asInvoker"')


if __name__ == "__main__":
    unittest.main()
