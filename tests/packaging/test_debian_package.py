"""The Debian package, seen through the tools a user or a distribution
would look at it with."""

import configparser
import datetime
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from linux_packages import built_package, check_modes
from manifest import manifest
from pictures import read_png, source_path

HERE = os.path.dirname(os.path.abspath(__file__))
RUNTIME_DEPENDENCIES = ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libbrotli1")
HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)


def tool(*arguments):
    return subprocess.run(
        arguments, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT
    ).stdout.decode("utf-8")


def ar_member_modes(package):
    """Name -> mode of each member of an ar archive, from its headers."""
    modes = {}
    with open(package, "rb") as archive:
        data = archive.read()
    position = len(b"!<arch>\n")
    while position < len(data):
        header = data[position:position + 60]
        size = int(header[48:58])
        modes[header[:16].decode("ascii").strip().rstrip("/")] = int(header[40:48], 8)
        position += 60 + size + size % 2
    return modes


def versions():
    """What each version changed, newest first, as the packages tell it."""
    with open(source_path("packaging", "versions.json"), encoding="utf-8") as file:
        return json.load(file)["versions"]


def deb822(paragraph):
    """Field -> value of one paragraph of a Debian control-style file; a
    multi-line value keeps its lines without their leading space."""
    fields = {}
    name = None
    for line in paragraph.strip("\n").splitlines():
        if line.startswith(" "):
            fields[name] += "\n" + line[1:]
        else:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = built_package("deb")
        cls.companion = os.path.join(os.environ["BRAMIL_PACKAGES"], "compagnon")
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
        synopsis = self.field("Description").splitlines()[0]
        self.assertEqual(synopsis, self.manifest["summary"])
        self.assertFalse(synopsis.lower().startswith(self.manifest["packageName"]))
        self.assertEqual(self.field("Maintainer"), self.manifest["maintainer"])
        self.assertEqual(self.field("Architecture"), tool("dpkg", "--print-architecture").strip())
        self.assertEqual(self.field("Homepage"), self.manifest["homepage"])
        # The loading page's mascot and the companion's emoji need a colour
        # emoji font.
        self.assertEqual(self.field("Recommends"), "fonts-noto-color-emoji")
        depends = {
            re.split(r"[ (]", alternative.strip())[0]
            for clause in self.field("Depends").split(",")
            for alternative in clause.split("|")
        }
        for dependency in RUNTIME_DEPENDENCIES:
            with self.subTest(dependency=dependency):
                self.assertIn(dependency, depends)

    def test_debian_package_of_a_companion_depends_on_python3_and_what_its_folder_lists(self):
        with open(os.path.join(self.companion, "debian-depends"), encoding="utf-8") as listed:
            self.assertIn("media-types|mime-support", listed.read())
        clauses = [clause.strip() for clause in self.field("Depends").split(",")]
        self.assertEqual(clauses[:4], ["python3", "python3:any (>= 3.9)", "libpython3-stdlib",
                                       "media-types | mime-support"])

        # Without a companion, the launcher's own libraries are all it needs.
        with tempfile.TemporaryDirectory() as output:
            subprocess.run([os.environ["BRAMIL_CPACK"], "--config",
                            os.environ["BRAMIL_CPACK_CONFIG"], "-G", "DEB", "-B", output],
                           check=True, stdout=subprocess.DEVNULL)
            (alone,) = glob.glob(os.path.join(output, "*.deb"))
            depends = tool("dpkg-deb", "--field", alone, "Depends")
            self.assertNotIn("python", depends)
            self.assertIn("libwebkit2gtk-4.1-0", depends)
            self.assertNotIn("/app/", tool("dpkg-deb", "--contents", alone))

    def test_companion_dependency_list_takes_one_relation_a_line_and_refuses_anything_else(self):
        cases = [
            ("", "python3"),
            ("# rien d'autre\n\n", "python3"),
            ("python3\n  python3-numpy (>= 1:1.24)  \r\nfonts-a|fonts-b (<< 2)\nlibfoo1:amd64\n",
             "python3, python3-numpy (>= 1:1.24), fonts-a | fonts-b (<< 2), libfoo1:amd64"),
            # A refused list: the line that the report names.
            ("python3-a, python3-b\n", 1),
            ("python3-a\n\nPython3-B\n", 3),
            ("python3-a (~ 1)\n", 1),
            ("python3-a\nDescription: injected\n", 2),
            ("python3-a; rm\n", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text), tempfile.TemporaryDirectory() as companion:
                with open(os.path.join(companion, "debian-depends"), "w", encoding="utf-8",
                          newline="") as listed:
                    listed.write(text)
                done = subprocess.run(
                    [os.environ["BRAMIL_CMAKE"], f"-DCOMPANION={companion}", "-P",
                     os.path.join(HERE, "debian_depends.cmake")],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
                report = done.stderr.decode("utf-8")
                if isinstance(expected, str):
                    self.assertEqual(done.returncode, 0, report)
                    self.assertEqual(report.strip(), expected)
                else:
                    self.assertNotEqual(done.returncode, 0, report)
                    self.assertIn("debian-depends" + (f":{expected}:" if expected else ""), report)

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


    def test_copyright_file_is_machine_readable_and_carries_the_licence_text(self):
        with open(self.installed("share", "doc", "bramil", "copyright"), encoding="utf-8") as file:
            paragraphs = [deb822(paragraph) for paragraph in file.read().split("\n\n")]
        header, files = paragraphs
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header["Upstream-Name"], self.manifest["productName"])
        self.assertEqual(header["Upstream-Contact"], self.manifest["maintainer"])
        self.assertEqual(files["Files"], "*")
        self.assertEqual(files["Copyright"], f"2026 {self.manifest['companyName']}")
        name, _, text = files["License"].partition("\n")
        self.assertEqual(name, "Expat")
        with open(source_path("LICENCE.txt"), encoding="utf-8") as licence:
            self.assertIn(text.replace("\n.\n", "\n\n") + "\n", licence.read())

    def test_debian_package_fixes_its_own_modes_whatever_umask_it_was_built_under(self):
        # build_package.py builds it under umask 077, its companion's files
        # 0600 and 0700.
        root = f"/usr/lib/{self.manifest['packageName']}"
        check_modes(self, {path: mode for path, (mode, target) in self.contents().items()
                           if target is None},
                    {f"{root}/bramil", f"{root}/python/bin/python3"})
        self.assertEqual(ar_member_modes(self.package),
                         {"debian-binary": 0o100644, "control.tar.gz": 0o100644,
                          "data.tar.gz": 0o100644})
        self.assertEqual(os.stat(self.package).st_mode & 0o777, 0o644)

    def test_lintian_finds_no_error_and_no_warning(self):
        checked = subprocess.run(
            ["lintian", "--fail-on", "error,warning", "--info", "--pedantic", self.package],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        report = checked.stdout.decode("utf-8", "replace")
        tags = [line for line in report.splitlines() if re.match(r"[EWIPXO]: ", line)]
        self.assertEqual([tag for tag in tags if tag[0] in "EW"], [], report)
        self.assertEqual(checked.returncode, 0, report)

    def gzipped_document(self, *parts):
        """The text of a document the package installs compressed, after
        checking that it carries neither a file name nor a time."""
        with open(self.installed(*parts), "rb") as compressed:
            data = compressed.read()
        flags, mtime = data[3], int.from_bytes(data[4:8], "little")
        self.assertEqual(flags & 0x08, 0, "the gzip header carries a file name")
        self.assertEqual(mtime, 0, "the gzip header carries a time")
        return gzip.decompress(data).decode("utf-8")

    def test_changelog_records_the_manifest_version_by_the_maintainer_on_its_release_date(self):
        changelog = self.gzipped_document("share", "doc", "bramil", "changelog.gz")
        # Every version with what it changed, as packaging/versions.json says.
        listed = " ".join(changelog.split())
        for entry in versions():
            for change in entry["changes"]:
                with self.subTest(version=entry["version"], change=change[:30]):
                    self.assertIn(f"* {' '.join(change.split())}", listed)
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".changelog") as copy:
            copy.write(changelog)
            copy.flush()
            fields = {
                name: tool("dpkg-parsechangelog", "--file", copy.name, "--show-field", name).strip()
                for name in ("Source", "Version", "Maintainer", "Timestamp")
            }
        self.assertEqual(fields["Source"], self.manifest["packageName"])
        self.assertEqual(fields["Version"], self.manifest["version"])
        self.assertEqual(fields["Maintainer"], self.manifest["maintainer"])
        released = datetime.datetime.fromisoformat(self.manifest["releaseDate"]).replace(
            tzinfo=datetime.timezone.utc)
        self.assertEqual(int(fields["Timestamp"]), int(released.timestamp()))

    def test_manual_page_is_french_and_tells_layout_options_files_and_exit_statuses(self):
        page = self.installed("share", "man", "man1", "bramil.1.gz")
        self.gzipped_document("share", "man", "man1", "bramil.1.gz")
        rendered = subprocess.run(
            ["man", "--warnings", "-E", "UTF-8", "-l", page], env=dict(os.environ, MANWIDTH="200"),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        self.assertEqual(rendered.stderr.decode("utf-8", "replace"), "")
        text = re.sub(r".\x08", "", rendered.stdout.decode("utf-8"))
        for heading in ("NOM", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "DISPOSITION INSTALLÉE",
                        "ENVIRONNEMENT", "FICHIERS", "CODE DE RETOUR", "AUTEUR"):
            with self.subTest(heading=heading):
                self.assertRegex(text, rf"(?m)^{heading}$")
        for mention in ("app/server.py", "python/bin/python3", "127.0.0.1", "8765",
                        "BRAMIL_SANS_NAVIGATEUR=1", "ne prend aucune option",
                        "Bramil n'a pas pu démarrer", f"/usr/lib/{self.manifest['packageName']}",
                        self.identifier, self.manifest["maintainer"]):
            with self.subTest(mention=mention):
                self.assertIn(mention, text)

    def test_debian_package_puts_the_mascot_into_the_hicolor_theme_at_each_size_and_scalable(self):
        themed = sorted(path for path in self.contents()
                        if path.startswith("/usr/share/icons/") and not path.endswith("/apps")
                        and path.count("/") == 7)
        self.assertEqual(themed, sorted(
            [f"/usr/share/icons/hicolor/{size}x{size}/apps/{self.identifier}.png"
             for size in HICOLOR_SIZES]
            + [f"/usr/share/icons/hicolor/scalable/apps/{self.identifier}.svg"]))
        for size in HICOLOR_SIZES:
            with self.subTest(size=size):
                image = read_png(
                    self.installed("share", "icons", "hicolor", f"{size}x{size}", "apps",
                                   f"{self.identifier}.png")
                )
                self.assertEqual((image.width, image.height), (size, size))
        with open(self.installed("share", "icons", "hicolor", "scalable", "apps",
                                 f"{self.identifier}.svg"), "rb") as installed:
            with open(source_path("lanceur", "icons", "bramil.svg"), "rb") as drawn:
                self.assertEqual(installed.read(), drawn.read())

    def test_desktop_entry_passes_desktop_file_validate_and_starts_the_linked_launcher(self):
        entry = self.installed("share", "applications", f"{self.identifier}.desktop")
        self.assertEqual(tool("desktop-file-validate", entry), "")
        desktop = configparser.ConfigParser(interpolation=None)
        desktop.optionxform = str
        desktop.read(entry, encoding="utf-8")
        section = desktop["Desktop Entry"]
        self.assertEqual(section["Name"], self.manifest["productName"])
        # A comment of its own, which says what the program is without
        # repeating its name.
        self.assertEqual(section["Comment"], self.manifest["summary"])
        self.assertNotIn(section["Name"], section["Comment"])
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
        self.assertEqual(component.findtext("url[@type='homepage']"), self.manifest["homepage"])
        releases = component.findall("releases/release")
        self.assertEqual([(release.get("version"), release.get("date")) for release in releases],
                         [(entry["version"], entry["date"]) for entry in versions()])
        self.assertEqual(releases[0].get("version"), self.manifest["version"])
        for release, entry in zip(releases, versions()):
            with self.subTest(release=entry["version"]):
                self.assertEqual([item.text for item in release.findall("description/ul/li")],
                                 entry["changes"])


if __name__ == "__main__":
    unittest.main()
