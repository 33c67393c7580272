"""The manifest file is the one source of the identity compiled into the
launcher: its values, read here from the file, are those the build gave the
program."""

import json
import os
import subprocess
import unittest

from manifest import manifest

POLICY = (
    "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self'; "
    "object-src 'none'; base-uri 'none'"
)
DESCRIPTION = "Bramil, compagnon IA bienveillant et 100 % local"


def compiled():
    output = subprocess.run(
        [os.environ["BRAMIL_MANIFEST_DUMP"]], check=True, stdout=subprocess.PIPE
    ).stdout
    return json.loads(output.decode("utf-8"))


class CompiledManifest(unittest.TestCase):
    def test_compiled_constants_are_the_manifest_values(self):
        values, constants = manifest(), compiled()
        for entry, constant in {
            "productName": "product_name",
            "version": "version",
            "identifier": "identifier",
            "description": "description",
            "packageName": "package_name",
            "companyName": "company_name",
            "contentSecurityPolicy": "content_security_policy",
        }.items():
            with self.subTest(entry=entry):
                self.assertEqual(constants[constant], values[entry])

    def test_compiled_version_parts_and_project_version_follow_the_manifest_version(self):
        version, constants = manifest()["version"], compiled()
        core, _, build = version.partition("+")
        core, _, pre_release = core.partition("-")
        major, minor, patch = (int(part) for part in core.split("."))
        self.assertEqual(
            (constants["version_major"], constants["version_minor"], constants["version_patch"]),
            (major, minor, patch),
        )
        self.assertEqual((constants["version_pre_release"], constants["version_build"]),
                         (pre_release, build))
        self.assertEqual(constants["project_version"], core)

    def test_policy_and_description_are_compiled_character_for_character(self):
        constants = compiled()
        for name, text, length in [
            ("content_security_policy", POLICY, 107),
            ("description", DESCRIPTION, 48),
        ]:
            with self.subTest(constant=name):
                self.assertEqual(constants[name], text)
                self.assertEqual(len(constants[name]), length)

    def test_launcher_executable_carries_the_manifest_identity(self):
        with open(os.environ["BRAMIL_LAUNCHER"], "rb") as launcher:
            program = launcher.read()
        values = manifest()
        for entry in ("identifier", "description", "contentSecurityPolicy"):
            with self.subTest(entry=entry):
                self.assertIn(values[entry].encode("utf-8"), program)


if __name__ == "__main__":
    unittest.main()
