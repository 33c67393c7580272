"""The RPM, seen through the tools a Fedora or openSUSE user or packager would
look at it with, and the standard install step of the tree it was made in:
`cmake --install` lays out what every package holds."""

import glob
import gzip
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

from linux_packages import built_package, check_modes
from manifest import manifest
from pictures import source_path

ROOT = "/usr/libexec/bramil"
SONAMES = ("libwebkit2gtk-4.1.so.0()(64bit)", "libgtk-3.so.0()(64bit)",
           "libbrotlidec.so.1()(64bit)")
EMOJI_FONT = "(google-noto-color-emoji-fonts or noto-coloremoji-fonts)"
# What rpmlint reports without the distributions' settings of
# packaging/linux/rpmlint.toml, each of which settles one.
UNSETTLED = {"W: manpage-not-compressed", "W: invalid-license", "E: no-signature",
             "W: no-manual-page-for-binary"}


def tool(*arguments, **options):
    return subprocess.run(arguments, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, **options).stdout.decode("utf-8")


def query(package, query_format):
    return tool("rpm", "-qp", "--queryformat", query_format, package)


def tree(root):
    """Path -> (mode, link target or bytes) of everything under root."""
    entries = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISLNK(mode):
                content = ("link", os.readlink(path))
            elif stat.S_ISDIR(mode):
                content = ("folder", None)
            else:
                with open(path, "rb") as file:
                    content = ("file", file.read())
            entries["/" + os.path.relpath(path, root)] = (stat.S_IMODE(mode), content)
    return entries


def build_id(program):
    notes = tool("readelf", "--notes", program)
    return re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)


class RpmPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.package = built_package("rpm")
        cls.tree = os.environ["BRAMIL_BUILD_TREE"]
        cls.manifest = manifest()
        cls.work = tempfile.mkdtemp()
        cls.payload = os.path.join(cls.work, "rpm")
        os.mkdir(cls.payload)
        archive = subprocess.run(["rpm2cpio", cls.package], check=True,
                                 stdout=subprocess.PIPE).stdout
        subprocess.run(["cpio", "--extract", "--make-directories", "--preserve-modification-time",
                        "--quiet"], input=archive, cwd=cls.payload, check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def cpack(self, generator, *definitions):
        """A package of the same build tree, into a folder of its own."""
        output = tempfile.mkdtemp(dir=self.work)
        tool(os.environ["BRAMIL_CPACK"], "--config", os.path.join(self.tree, "CPackConfig.cmake"),
             "-G", generator, "-B", output, *definitions)
        (made,) = glob.glob(os.path.join(output, "*." + generator.lower()))
        return made

    def test_rpm_carries_identity_address_licence_and_the_sonames_and_python3_it_needs(self):
        fields = dict(zip(
            ("name", "version", "release", "licence", "url", "summary", "packager", "arch"),
            query(self.package, "%{NAME}\n%{VERSION}\n%{RELEASE}\n%{LICENSE}\n%{URL}\n"
                                "%{SUMMARY}\n%{PACKAGER}\n%{ARCH}").split("\n")))
        self.assertEqual(fields, {
            "name": self.manifest["packageName"], "version": self.manifest["version"],
            "release": "1", "licence": "MIT", "url": self.manifest["homepage"],
            "summary": self.manifest["summary"], "packager": self.manifest["maintainer"],
            "arch": "x86_64"})
        requires = set(tool("rpm", "-qp", "--requires", self.package).splitlines())
        for needed in (*SONAMES, "python3"):
            with self.subTest(requires=needed):
                self.assertIn(needed, requires)
        self.assertEqual(tool("rpm", "-qp", "--recommends", self.package).splitlines(),
                         [EMOJI_FONT])
        provides = tool("rpm", "-qp", "--provides", self.package).splitlines()
        self.assertIn(f"bramil = {self.manifest['version']}-1", provides)

        # Without a companion, the launcher's libraries are all it needs.
        alone = self.cpack("RPM", "-D", "CPACK_BRAMIL_COMPANION_DIR=")
        requires = tool("rpm", "-qp", "--requires", alone).splitlines()
        self.assertNotIn("python3", requires)
        self.assertIn(SONAMES[0], requires)
        self.assertNotIn("/app/", tool("rpm", "-qpl", alone))

    def test_rpm_lays_the_launcher_and_companion_out_under_libexec_with_modes_of_its_own(self):
        listed = query(self.package, "[%{FILENAMES}\t%{FILEMODES:perms}\t%{FILELINKTOS}\n]")
        entries = {path: (mode, target) for path, mode, target in
                   (line.split("\t") for line in listed.splitlines())}
        self.assertEqual(entries["/usr/bin/bramil"][1], "../libexec/bramil/bramil")
        check_modes(self, {path: mode for path, (mode, target) in entries.items()
                           if not target and not path.startswith("/usr/lib/.build-id/")},
                    {f"{ROOT}/bramil", f"{ROOT}/python/bin/python3"})
        self.assertIn(f"{ROOT}/app/server.py", entries)
        self.assertEqual([path for path in entries if path.startswith("/usr/lib/bramil")], [])
        self.assertEqual([path for path in entries if "__pycache__" in path or
                          path.endswith(".pyc")], [])
        # Where the standard folders belong to the system's own packages.
        for folder in ("/usr/share/man", "/usr/share/icons/hicolor", "/usr/libexec", "/usr/bin"):
            with self.subTest(folder=folder):
                self.assertNotIn(folder, entries)

        with gzip.open(os.path.join(self.payload, "usr/share/man/man1/bramil.1.gz")) as page:
            text = page.read().decode("utf-8")
        self.assertIn(f"{ROOT}/app/server.py", text)
        self.assertNotIn("/usr/lib/bramil", text)

    def test_rpmlint_reports_nothing_with_the_distributions_settings_and_only_those_without(self):
        configured = subprocess.run(
            ["rpmlint", "-c", os.environ["BRAMIL_RPMLINT_CONFIG"], self.package],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        report = configured.stdout.decode("utf-8", "replace")
        self.assertEqual(configured.returncode, 0, report)
        self.assertIn(" 0 errors, 0 warnings", report)

        bare = subprocess.run(["rpmlint", self.package], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, check=False)
        report = bare.stdout.decode("utf-8", "replace")
        tags = {": ".join(match) for match in re.findall(r"^\S+: ([EW]): (\S+)", report, re.M)}
        self.assertEqual(tags, UNSETTLED, report)

    def test_rpm_changelog_says_what_each_version_changed(self):
        with open(source_path("packaging", "versions.json"), encoding="utf-8") as file:
            versions = json.load(file)["versions"]
        changelog = " ".join(tool("rpm", "-qp", "--changelog", self.package).split())
        for entry in versions:
            with self.subTest(version=entry["version"]):
                self.assertIn(f"{self.manifest['maintainer']} - {entry['version']}-1", changelog)
                for change in entry["changes"]:
                    self.assertIn(f"- {' '.join(change.split())}", changelog)

    def test_cmake_install_lays_out_what_the_rpm_and_the_debian_package_of_its_tree_hold(self):
        staged = os.path.join(self.work, "installe")
        tool(os.environ["BRAMIL_CMAKE"], "--install", self.tree, "--prefix", "/usr",
             env=dict(os.environ, DESTDIR=staged))
        installed = tree(staged)
        self.assertIn(f"{ROOT}/app/server.py", installed)
        # rpmbuild adds the build id's links, as every RPM of Fedora holds.
        in_rpm = {path: entry for path, entry in tree(self.payload).items()
                  if path != "/usr/lib" and not path.startswith("/usr/lib/.build-id")}
        debian = os.path.join(self.work, "deb")
        tool("dpkg-deb", "--extract", self.cpack("DEB"), debian)
        for name, packaged in (("RPM", in_rpm), ("Debian package", tree(debian))):
            with self.subTest(package=name):
                self.assertEqual(sorted(packaged), sorted(installed))
                self.assertEqual(packaged, installed)

    def test_debug_component_installs_the_launchers_debug_information_named_by_its_build_id(self):
        staged = os.path.join(self.work, "debogage")
        tool(os.environ["BRAMIL_CMAKE"], "--install", self.tree, "--prefix", "/usr",
             "--component", "debug", env=dict(os.environ, DESTDIR=staged))
        identity = build_id(os.path.join(self.payload, ROOT.lstrip("/"), "bramil"))
        debug = os.path.join(staged, "usr", "lib", "debug", ".build-id", identity[:2],
                             identity[2:] + ".debug")
        self.assertEqual(sorted(tree(staged)), sorted(
            ["/usr", "/usr/lib", "/usr/lib/debug", "/usr/lib/debug/.build-id",
             f"/usr/lib/debug/.build-id/{identity[:2]}",
             f"/usr/lib/debug/.build-id/{identity[:2]}/{identity[2:]}.debug"]))
        sections = tool("readelf", "--section-headers", "--wide", debug)
        self.assertIn(".debug_info", sections)
        self.assertEqual(build_id(debug), identity)
        shipped = tool("readelf", "--section-headers", "--wide",
                       os.path.join(self.payload, ROOT.lstrip("/"), "bramil"))
        self.assertNotIn(".debug_info", shipped)
        self.assertNotIn(".symtab", shipped)

    def test_companion_component_makes_programs_of_executables_and_scripts_and_leaves_caches(self):
        with tempfile.TemporaryDirectory() as companion, \
                tempfile.TemporaryDirectory() as staged:
            files = {
                ("app", "server.py"): (b"import http.server\n", 0o600, 0o644),
                ("app", "outil.py"): (b"#!/usr/bin/python3\nprint()\n", 0o600, 0o755),
                ("app", "donnees", "modele.bin"): (b"\0\1", 0o640, 0o644),
                ("python", "bin", "python3"): (b"\x7fELF", 0o700, 0o755),
                ("app", "__pycache__", "server.cpython-311.pyc"): (b"\0", 0o600, None),
                ("app", "ancien.pyc"): (b"\0", 0o600, None),
            }
            for parts, (content, mode, _) in files.items():
                path = os.path.join(companion, *parts)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as file:
                    file.write(content)
                os.chmod(path, mode)
            tool(os.environ["BRAMIL_CMAKE"], f"-DBRAMIL_COMPANION_CONFIGURED={companion}",
                 "-DBRAMIL_COMPANION_ROOT=lib/bramil", f"-DCMAKE_INSTALL_PREFIX={staged}",
                 "-P", source_path("packaging", "compagnon.cmake"))
            for parts, (content, _, mode) in files.items():
                path = os.path.join(staged, "lib", "bramil", *parts)
                with self.subTest(file=os.path.join(*parts)):
                    if mode is None:
                        self.assertFalse(os.path.exists(path))
                    else:
                        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), mode)
                        with open(path, "rb") as file:
                            self.assertEqual(file.read(), content)


if __name__ == "__main__":
    unittest.main()
