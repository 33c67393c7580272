"""The rules of winget's manifest format (version 1.6.0, multi-file: version,
installer and default locale) that a repository's validation holds a
manifest to, written from the format's documentation: the required fields,
their types and patterns, the values each enumeration allows, and what the
three files must share.

    problems(version, installer, locale) -> list of what breaks a rule
"""

import re

IDENTIFIER = re.compile(r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$')
VERSION = re.compile(r'^[^\\/:*?"<>|\x01-\x1f]+$')
LOCALE = re.compile(r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$")
MANIFEST_VERSION = re.compile(r"^(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}"
                              r"|655[0-2][0-9]|6553[0-5])(\.(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}"
                              r"|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])){2}$")
URL = re.compile(r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$")
SHA256 = re.compile(r"^[A-Fa-f0-9]{64}$")

INSTALLER_TYPES = {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn",
                   "pwa", "portable"}
ARCHITECTURES = {"x86", "x64", "arm", "arm64", "neutral"}
SCOPES = {"user", "machine"}
INSTALL_MODES = {"interactive", "silent", "silentWithProgress"}
SWITCHES = {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log", "Upgrade",
            "Custom", "Repair"}
UPGRADE_BEHAVIOURS = {"install", "uninstallPrevious", "deny"}
RETURN_RESPONSES = {"packageInUse", "packageInUseByApplication", "installInProgress",
                    "fileInUse", "missingDependency", "diskFull", "insufficientMemory",
                    "invalidParameter", "noNetwork", "contactSupport", "rebootRequiredToFinish",
                    "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
                    "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported",
                    "custom"}


class Checker:
    def __init__(self, name, document):
        self.name = name
        self.document = document
        self.problems = []

    def fail(self, path, message):
        self.problems.append(f"{self.name}: {path}: {message}")

    def text(self, mapping, key, path, required=False, pattern=None, least=1, most=None,
             among=None):
        if key not in mapping:
            if required:
                self.fail(path + key, "required and missing")
            return None
        value = mapping[key]
        if not isinstance(value, str):
            self.fail(path + key, f"not a string: {value!r}")
            return None
        if len(value) < least or (most is not None and len(value) > most):
            self.fail(path + key, f"length {len(value)} outside {least}..{most}")
        if pattern is not None and not pattern.match(value):
            self.fail(path + key, f"{value!r} does not match {pattern.pattern}")
        if among is not None and value not in among:
            self.fail(path + key, f"{value!r} is none of {sorted(among)}")
        return value

    def items(self, mapping, key, path, kind, required=False, least=0, most=None):
        if key not in mapping:
            if required:
                self.fail(path + key, "required and missing")
            return []
        value = mapping[key]
        if not isinstance(value, list) or len(value) < least or \
                (most is not None and len(value) > most):
            self.fail(path + key, f"not a list of {least}..{most} items: {value!r}")
            return []
        good = [item for item in value if isinstance(item, kind)]
        if len(good) != len(value):
            self.fail(path + key, f"items not all {kind.__name__}")
        return good

    def mapping(self, mapping, key, path, required=False):
        if key not in mapping:
            if required:
                self.fail(path + key, "required and missing")
            return {}
        value = mapping[key]
        if not isinstance(value, dict):
            self.fail(path + key, f"not a mapping: {value!r}")
            return {}
        return value

    def common(self, manifest_type):
        document = self.document
        if not isinstance(document, dict):
            self.fail("", "not a mapping")
            self.document = document = {}
        self.text(document, "PackageIdentifier", "", True, IDENTIFIER, most=128)
        self.text(document, "PackageVersion", "", True, VERSION, most=128)
        self.text(document, "ManifestType", "", True, among={manifest_type})
        self.text(document, "ManifestVersion", "", True, MANIFEST_VERSION)
        return document


def check_version(document):
    checker = Checker("version", document)
    document = checker.common("version")
    checker.text(document, "DefaultLocale", "", True, LOCALE, most=20)
    return checker.problems


def check_installer(document):
    checker = Checker("installer", document)
    document = checker.common("installer")
    checker.text(document, "InstallerType", "", among=INSTALLER_TYPES)
    checker.text(document, "Scope", "", among=SCOPES)
    checker.text(document, "UpgradeBehavior", "", among=UPGRADE_BEHAVIOURS)
    checker.text(document, "ProductCode", "", most=255)
    for mode in checker.items(document, "InstallModes", "", str, most=3):
        if mode not in INSTALL_MODES:
            checker.fail("InstallModes", f"{mode!r} is none of {sorted(INSTALL_MODES)}")
    switches = checker.mapping(document, "InstallerSwitches", "")
    for key in switches:
        if key not in SWITCHES:
            checker.fail("InstallerSwitches." + key, "not a switch of the format")
        else:
            checker.text(switches, key, "InstallerSwitches.", most=512)
    codes = checker.items(document, "ExpectedReturnCodes", "", dict, most=128)
    seen = set()
    for index, code in enumerate(codes):
        path = f"ExpectedReturnCodes[{index}]."
        status = code.get("InstallerReturnCode")
        if not isinstance(status, int) or isinstance(status, bool) or status == 0:
            checker.fail(path + "InstallerReturnCode", f"not a non-zero integer: {status!r}")
        elif status in seen:
            checker.fail(path + "InstallerReturnCode", f"{status} listed twice")
        seen.add(status)
        checker.text(code, "ReturnResponse", path, True, among=RETURN_RESPONSES)
    dependencies = checker.mapping(document, "Dependencies", "")
    for index, dependency in enumerate(
            checker.items(dependencies, "PackageDependencies", "Dependencies.", dict, most=16)):
        checker.text(dependency, "PackageIdentifier", f"PackageDependencies[{index}].", True,
                     IDENTIFIER, most=128)
    for index, entry in enumerate(
            checker.items(document, "AppsAndFeaturesEntries", "", dict, most=128)):
        for key in ("DisplayName", "Publisher", "DisplayVersion", "ProductCode"):
            checker.text(entry, key, f"AppsAndFeaturesEntries[{index}].")
    installers = checker.items(document, "Installers", "", dict, required=True, least=1,
                               most=1024)
    for index, installer in enumerate(installers):
        path = f"Installers[{index}]."
        checker.text(installer, "Architecture", path, True, among=ARCHITECTURES)
        checker.text(installer, "InstallerUrl", path, True, URL, most=2048)
        checker.text(installer, "InstallerSha256", path, True, SHA256)
        if "InstallerType" not in installer and "InstallerType" not in document:
            checker.fail(path + "InstallerType", "required here or at the root, and missing")
    return checker.problems


def check_locale(document):
    checker = Checker("defaultLocale", document)
    document = checker.common("defaultLocale")
    checker.text(document, "PackageLocale", "", True, LOCALE, most=20)
    checker.text(document, "Publisher", "", True, least=2, most=256)
    checker.text(document, "PackageName", "", True, least=2, most=256)
    checker.text(document, "License", "", True, least=3, most=512)
    checker.text(document, "ShortDescription", "", True, least=3, most=256)
    checker.text(document, "Description", "", least=3, most=10000)
    checker.text(document, "ReleaseNotes", "", least=1, most=10000)
    checker.text(document, "Copyright", "", least=3, most=512)
    checker.text(document, "Moniker", "", least=1, most=40)
    for key in ("PublisherUrl", "PackageUrl"):
        checker.text(document, key, "", pattern=URL, most=2048)
    return checker.problems


def problems(version, installer, locale):
    found = check_version(version) + check_installer(installer) + check_locale(locale)
    documents = [d for d in (version, installer, locale) if isinstance(d, dict)]
    for key in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):
        values = {d.get(key) for d in documents}
        if len(values) > 1:
            found.append(f"the files differ in {key}: {sorted(map(str, values))}")
    if isinstance(version, dict) and isinstance(locale, dict) and \
            version.get("DefaultLocale") != locale.get("PackageLocale"):
        found.append("the default locale file is not the one the version file names")
    return found
