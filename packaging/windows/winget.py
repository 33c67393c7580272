"""Writes the winget manifest of an installer CPack made: its version,
installer and default-locale files, from the same release facts as the
installer (packaging.cmake hands them over) and the installer's own bytes.
Run by CPack once the installer is made (winget.cmake):

    winget.py FACTS.json INSTALLER OUTPUT_DIR

FACTS.json holds the identifier, version, names, address, licence, the
statuses the installer ends with and the switches it takes. OUTPUT_DIR
receives <Identifier>.yaml, <Identifier>.installer.yaml and
<Identifier>.locale.<locale>.yaml, as a winget repository lays them out.
"""

import hashlib
import json
import os
import sys

MANIFEST_VERSION = "1.6.0"


def scalar(value):
    """A YAML scalar: JSON's string, number and boolean forms are YAML's."""
    return json.dumps(value, ensure_ascii=False)


def block(value, indent=0):
    """Lines of a YAML block of mappings, sequences and scalars."""
    pad = " " * indent
    lines = []
    if isinstance(value, dict):
        for key, item in value.items():
            if isinstance(item, (dict, list)):
                lines.append(f"{pad}{key}:")
                lines += block(item, indent + 2)
            else:
                lines.append(f"{pad}{key}: {scalar(item)}")
    else:
        for item in value:
            inner = block(item, indent + 2) if isinstance(item, (dict, list)) else \
                [f"{pad}  {scalar(item)}"]
            lines.append(f"{pad}- {inner[0].lstrip()}")
            lines += inner[1:]
    return lines


def write(path, schema, document):
    header = [f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{schema}."
              f"{MANIFEST_VERSION}.schema.json", ""]
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        file.write("\n".join(header + block(document)) + "\n")


def main():
    facts_path, installer, output = sys.argv[1:]
    with open(facts_path, encoding="utf-8") as file:
        facts = json.load(file)
    with open(installer, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest().upper()
    identifier, version, locale = facts["identifier"], facts["version"], facts["locale"]
    common = {"PackageIdentifier": identifier, "PackageVersion": version}
    tail = {"ManifestVersion": MANIFEST_VERSION}
    os.makedirs(output, exist_ok=True)

    write(os.path.join(output, f"{identifier}.yaml"), "version",
          {**common, "DefaultLocale": locale, "ManifestType": "version", **tail})

    installer_name = os.path.basename(installer)
    write(os.path.join(output, f"{identifier}.installer.yaml"), "installer", {
        **common,
        "InstallerType": "nullsoft",
        "Scope": "user",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        "InstallerSwitches": facts["switches"],
        "ExpectedReturnCodes": [
            {"InstallerReturnCode": status, "ReturnResponse": response}
            for status, response in facts["statuses"]],
        "UpgradeBehavior": "install",
        "Dependencies": {"PackageDependencies": [
            {"PackageIdentifier": package} for package in facts["dependencies"]]},
        "ProductCode": facts["product_code"],
        "AppsAndFeaturesEntries": [{
            "DisplayName": facts["name"], "Publisher": facts["publisher"],
            "DisplayVersion": version, "ProductCode": facts["product_code"]}],
        "Installers": [{
            "Architecture": "x64",
            "InstallerUrl": facts["download"] + installer_name,
            "InstallerSha256": digest}],
        "ManifestType": "installer",
        **tail,
    })

    write(os.path.join(output, f"{identifier}.locale.{locale}.yaml"), "defaultLocale", {
        **common,
        "PackageLocale": locale,
        "Publisher": facts["publisher"],
        "PublisherUrl": facts["homepage"],
        "PackageName": facts["name"],
        "PackageUrl": facts["homepage"],
        "License": facts["licence"],
        "Copyright": facts["copyright"],
        "ShortDescription": facts["summary"],
        "Description": facts["description"],
        "Moniker": facts["moniker"],
        "ReleaseNotes": "\n".join(f"- {change}" for change in facts["changes"]),
        "ManifestType": "defaultLocale",
        **tail,
    })


if __name__ == "__main__":
    main()
