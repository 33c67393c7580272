"""The winget manifest written beside the Windows installer: held to the
format's rules (winget_rules.py), and to the installer it describes."""

import copy
import glob
import hashlib
import os
import unittest

import yaml

import winget_rules
from manifest import manifest

# The installer's statuses, as test_windows_installer.py runs them.
STATUSES = {1: "cancelledByUser", 3: "missingDependency", 4: "packageInUse"}


def load(path):
    with open(path, encoding="utf-8") as file:
        return yaml.safe_load(file)


class WingetManifest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        output = os.path.join(os.environ["BRAMIL_PACKAGES"], "sortie")
        (cls.installer,) = glob.glob(os.path.join(output, "*.exe"))
        cls.manifest = manifest()
        cls.identifier = f"{cls.manifest['companyName']}.{cls.manifest['productName']}"
        folder = os.path.join(output, "winget")
        cls.files = sorted(os.listdir(folder))
        cls.version, cls.installer_file, cls.locale = (
            load(os.path.join(folder, f"{cls.identifier}{suffix}.yaml"))
            for suffix in ("", ".installer", ".locale.fr-FR"))

    def documents(self):
        return copy.deepcopy((self.version, self.installer_file, self.locale))

    def test_winget_manifest_is_three_files_that_keep_the_formats_rules(self):
        self.assertEqual(self.files, [f"{self.identifier}.installer.yaml",
                                      f"{self.identifier}.locale.fr-FR.yaml",
                                      f"{self.identifier}.yaml"])
        self.assertEqual(winget_rules.problems(*self.documents()), [])

    def test_a_copy_that_breaks_a_rule_of_the_format_is_refused(self):
        def drop(index, *path):
            def change(documents):
                target = documents[index]
                for key in path[:-1]:
                    target = target[key]
                del target[path[-1]]
            return change

        def put(index, value, *path):
            def change(documents):
                target = documents[index]
                for key in path[:-1]:
                    target = target[key]
                target[path[-1]] = value
            return change

        cases = {
            "no package version": drop(0, "PackageVersion"),
            "no installers": drop(1, "Installers"),
            "an installer without its hash": drop(1, "Installers", 0, "InstallerSha256"),
            "no licence": drop(2, "License"),
            "no publisher": drop(2, "Publisher"),
            "a hash too short": put(1, "ABC", "Installers", 0, "InstallerSha256"),
            "an address without a scheme": put(1, "bramil.exe", "Installers", 0, "InstallerUrl"),
            "an architecture of no kind": put(1, "amd64", "Installers", 0, "Architecture"),
            "a status as text": put(1, "3", "ExpectedReturnCodes", 0, "InstallerReturnCode"),
            "a status of 0": put(1, 0, "ExpectedReturnCodes", 0, "InstallerReturnCode"),
            "a response the format does not list":
                put(1, "runtimeMissing", "ExpectedReturnCodes", 0, "ReturnResponse"),
            "a scope of no kind": put(1, "currentUser", "Scope"),
            "an installer type of no kind": put(1, "nsis", "InstallerType"),
            "a switch of no kind": put(1, "/S", "InstallerSwitches", "Quiet"),
            "an identifier of one part": put(0, "Bramil", "PackageIdentifier"),
            "the wrong manifest type": put(2, "locale", "ManifestType"),
            "a manifest version of two parts": put(0, "1.6", "ManifestVersion"),
            "files of two versions": put(2, "0.1.0", "PackageVersion"),
            "a short description too long": put(2, "x" * 257, "ShortDescription"),
        }
        for name, change in cases.items():
            with self.subTest(broken=name):
                documents = self.documents()
                change(documents)
                self.assertNotEqual(winget_rules.problems(*documents), [])

    def test_winget_manifest_carries_the_installers_own_release_facts(self):
        installer = self.installer_file
        self.assertEqual(installer["PackageVersion"], self.manifest["version"])
        (entry,) = installer["Installers"]
        with open(self.installer, "rb") as file:
            self.assertEqual(entry["InstallerSha256"], hashlib.sha256(file.read()).hexdigest().upper())
        self.assertTrue(entry["InstallerUrl"].endswith("/" + os.path.basename(self.installer)))
        self.assertEqual(entry["Architecture"], "x64")
        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("nullsoft", "user"))
        self.assertEqual(installer["InstallerSwitches"]["Silent"], "/S")
        self.assertEqual(installer["InstallerSwitches"]["InstallLocation"], "/D=<INSTALLPATH>")
        self.assertEqual({code["InstallerReturnCode"]: code["ReturnResponse"]
                          for code in installer["ExpectedReturnCodes"]}, STATUSES)
        self.assertEqual(installer["Dependencies"]["PackageDependencies"],
                         [{"PackageIdentifier": "Microsoft.EdgeWebView2Runtime"}])
        # The uninstall entry the installer writes is the one winget finds.
        self.assertEqual(installer["ProductCode"], self.manifest["identifier"])
        locale = self.locale
        self.assertEqual((locale["PackageName"], locale["Publisher"], locale["PackageUrl"]),
                         (self.manifest["productName"], self.manifest["companyName"],
                          self.manifest["homepage"]))
        self.assertEqual(locale["ShortDescription"], self.manifest["summary"])


if __name__ == "__main__":
    unittest.main()
