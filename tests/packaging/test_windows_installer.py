"""The Windows installer, run silently under Wine as a user would run it."""

import contextlib
import filecmp
import glob
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import uuid
import zlib

import shell_link
import wine
from manifest import manifest
from pictures import source_path
from wine_prefix import WEBVIEW2_CLIENT_MACHINE, WEBVIEW2_CLIENT_USER, WEBVIEW2_VERSION

# What the uninstall entry runs, and the uninstaller proper that it runs in
# place and waits for.
UNINSTALLER = "desinstaller.exe"
UNINSTALLER_PROPER = "desinstallation.exe"
INSTALLED = ["bramil.exe", "bramil.ico", "LICENCE.txt", "WebView2Loader.dll",
             "LICENCE-WebView2.txt", UNINSTALLER, UNINSTALLER_PROPER,
             os.path.join("app", "server.py"), os.path.join("python", "python.exe")]
IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
APP_USER_MODEL_ID = (uuid.UUID("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3"), 5)
# What the installer looks for to find a running Bramil: the launcher's main
# window class, and its single-instance mutex named after the identifier.
WINDOW_CLASS = "bramil.host.window"
# The installer's and the uninstaller's statuses, as deployment tools read them.
DONE = 0
OTHER_ERROR = 2
RUNTIME_MISSING = 3
BRAMIL_OPEN = 4
FILES_KEPT = 5
MIB = 1024 * 1024


def mentions(link, path):
    """Whether a shell link holds a path, in either of the encodings the
    format stores paths in."""
    return path.encode("utf-16-le") in link or path.encode("latin-1") in link


def pe_sections(data):
    """Name -> bytes of each section of a PE image; a long name stands in
    the COFF string table, which the section header points into as /N."""
    (header,) = struct.unpack_from("<I", data, 0x3C)
    count, = struct.unpack_from("<H", data, header + 6)
    symbols, symbol_count = struct.unpack_from("<II", data, header + 12)
    (optional_size,) = struct.unpack_from("<H", data, header + 20)
    strings = symbols + 18 * symbol_count
    sections = {}
    for index in range(count):
        at = header + 24 + optional_size + 40 * index
        name = data[at:at + 8].rstrip(b"\0").decode("ascii")
        if name.startswith("/"):
            start = strings + int(name[1:])
            name = data[start:data.index(b"\0", start)].decode("ascii")
        size, offset = struct.unpack_from("<II", data, at + 16)
        sections[name] = data[offset:offset + size]
    return sections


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
        self.assertEqual(installed.returncode, DONE)
        return installed.stdout.decode("utf-8", "replace")

    def quiet_uninstall(self):
        """The program and arguments of the uninstall entry's quiet command,
        as a deployment tool runs it."""
        command = self.uninstall_entry()["QuietUninstallString"]
        program, switch = re.fullmatch(r'"([^"]+)" (/S)', command).groups()
        return [self.wine.unix_path(program), switch]

    def uninstall(self, folder):
        command = self.quiet_uninstall()
        self.assertEqual(command[0], os.path.join(folder, UNINSTALLER))
        self.assertEqual(self.wine.run(*command).returncode, DONE)

    def default_folder(self):
        return os.path.join(self.wine.user_folder(), "AppData", "Local", "Programs", self.product)

    def assert_nothing_installed(self):
        self.assertFalse(os.path.exists(self.default_folder()), "files were installed")
        self.assertIsNone(self.uninstall_entry(), "an uninstall entry was written")
        for shortcut in self.shortcuts():
            self.assertFalse(os.path.exists(shortcut), f"{shortcut} was made")

    def register_runtime(self, machine, user):
        """Gives the runtime's client key, for the machine and for the user,
        the version `pv` each names, or no key where it is None: one
        registry import, as each Wine start costs seconds."""
        lines = ["Windows Registry Editor Version 5.00", ""]
        for key, version in ((WEBVIEW2_CLIENT_MACHINE, machine), (WEBVIEW2_CLIENT_USER, user)):
            key = key.replace("HKLM\\", "HKEY_LOCAL_MACHINE\\").replace(
                "HKCU\\", "HKEY_CURRENT_USER\\")
            lines += [f"[-{key}]", ""]
            if version is not None:
                lines += [f"[{key}]", f'"pv"="{version}"', ""]
        with tempfile.TemporaryDirectory() as folder:
            entries = os.path.join(folder, "webview2.reg")
            with open(entries, "w", encoding="utf-16", newline="\r\n") as file:
                file.write("\n".join(lines))
            done = self.wine.run("regedit", "/S", wine.windows_path(entries))
        self.assertEqual(done.returncode, 0, done.stdout)

    @contextlib.contextmanager
    def held_open(self, what, name):
        """Runs the stand-in for an open Bramil, holding a window of class
        `name` or a mutex named `name`, while the block runs."""
        with tempfile.TemporaryDirectory() as marker_folder:
            marker = os.path.join(marker_folder, "tenu")
            holder = subprocess.Popen(
                [self.wine.wine, os.environ["BRAMIL_OUVERT"], what, name,
                 wine.windows_path(marker)],
                env=dict(self.wine.environment, DISPLAY=os.environ.get("DISPLAY", "")),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                end = time.monotonic() + 60
                while not os.path.exists(marker):
                    self.assertIsNone(holder.poll(), f"the stand-in could not hold {what} {name}")
                    self.assertLess(time.monotonic(), end, "the stand-in took a minute")
                    time.sleep(0.1)
                yield
            finally:
                if os.path.exists(marker):
                    os.remove(marker)
                holder.wait(timeout=60)
                subprocess.run([self.wine.server(), "-w"], env=self.wine.environment, check=True)

    def run_alone(self, *arguments, display=False):
        """Runs one program without waiting for the rest of the prefix,
        where the stand-in keeps running; returns its status. Its output
        goes to a file: a pipe would stay open in the processes Wine starts
        for it and that outlive it. With `display`, it shows its windows on
        the test's X server."""
        environment = self.wine.environment
        if display:
            environment = dict(environment, DISPLAY=os.environ.get("DISPLAY", ""))
        with tempfile.TemporaryFile() as output:
            status = subprocess.run([self.wine.wine, *arguments], env=environment,
                                    stdout=output, stderr=subprocess.STDOUT, timeout=120,
                                    check=False).returncode
            output.seek(0)
            self.last_output = output.read().decode("utf-8", "replace")
        return status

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
        self.assertEqual((entry["URLInfoAbout"], entry["HelpLink"]),
                         (self.manifest["homepage"], self.manifest["homepage"]))
        # In KiB, the installed files and the uninstaller each rounded up: two
        # roundings, so above the exact figure by less than 2.
        installed_bytes = sum(os.path.getsize(os.path.join(path, name))
                              for path, _, names in os.walk(folder) for name in names)
        excess = int(entry["EstimatedSize"], 16) - installed_bytes / 1024
        self.assertTrue(0 <= excess < 2,
                        f"EstimatedSize {entry['EstimatedSize']} for {installed_bytes} bytes")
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

    def test_installer_without_the_webview2_runtime_installs_nothing_and_fails(self):
        self.addCleanup(self.register_runtime, None, WEBVIEW2_VERSION)
        for machine, user in [(None, None), (None, ""), (None, "0.0.0.0"), ("0.0.0.0", None),
                              ("", "0.0.0.0")]:
            with self.subTest(machine=machine, user=user):
                self.register_runtime(machine, user)
                self.assertEqual(self.wine.run(self.installer, "/S").returncode,
                                 RUNTIME_MISSING)
                self.assert_nothing_installed()

        # A runtime installed for the whole machine serves as well as one
        # installed for the user, which the other checks have.
        self.register_runtime(WEBVIEW2_VERSION, None)
        self.install()
        self.uninstall(self.default_folder())

    def test_installer_and_uninstaller_leave_an_open_bramil_alone_and_fail(self):
        with open(os.environ["BRAMIL_LAUNCHER"], "rb") as launcher:
            self.assertIn(WINDOW_CLASS.encode("utf-16-le"), launcher.read(),
                          "the launcher's window has another class")
        folder = self.default_folder()
        for what, name in [("window", WINDOW_CLASS),
                           ("mutex", "Local\\" + self.manifest["identifier"])]:
            with self.subTest(open_bramil=what):
                with self.held_open(what, name):
                    installed = self.run_alone(self.installer, "/S")
                self.assertEqual(installed, BRAMIL_OPEN, self.last_output)
                self.assert_nothing_installed()

                self.install()
                # As a deployment tool runs it, or a user types it: the
                # entry's quiet command, desinstaller.exe /S, whose status
                # is the uninstaller's own.
                quiet_uninstall = self.quiet_uninstall()
                with self.held_open(what, name):
                    uninstalled = self.run_alone(*quiet_uninstall)
                kept = [name for name in INSTALLED
                        if os.path.isfile(os.path.join(folder, name))]
                entry = self.uninstall_entry()
                self.uninstall(folder)
                self.assertEqual(uninstalled, BRAMIL_OPEN, self.last_output)
                self.assertEqual(kept, INSTALLED)
                self.assertIsNotNone(entry, "the uninstall entry was removed")
                self.assertFalse(os.path.exists(folder))

    def test_quiet_uninstall_that_cannot_remove_a_file_keeps_it_its_entry_and_its_status(self):
        self.install()
        folder = self.default_folder()
        held = os.path.join("app", "server.py")
        quiet_uninstall = self.quiet_uninstall()
        with self.held_open("file", wine.windows_path(os.path.join(folder, held))):
            uninstalled = self.run_alone(*quiet_uninstall)
        kept = [name for name in INSTALLED if os.path.isfile(os.path.join(folder, name))]
        entry = self.uninstall_entry()
        # Once the file is free, the entry's own command finishes the work.
        self.uninstall(folder)
        self.assertEqual(uninstalled, FILES_KEPT, self.last_output)
        self.assertEqual(kept, [UNINSTALLER, UNINSTALLER_PROPER, held])
        self.assertIsNotNone(entry, "the uninstall entry was removed")
        self.assertFalse(os.path.exists(folder))

    def test_every_way_to_uninstall_ends_once_the_uninstall_is_done_with_its_status(self):
        # When desinstaller.exe ends, the uninstaller proper it ran in place
        # has ended too: only the two programs are left, and they go with
        # the folder once the copy of the uninstaller that removes them has
        # seen both end, the uninstall's last process.
        folder = self.default_folder()
        ways = {
            "quiet": lambda: self.run_alone(*self.quiet_uninstall()),
            # As an earlier version's entry wrote it, the folder named.
            "quiet, the folder named": lambda: self.run_alone(
                *self.quiet_uninstall(), "_?=" + self.uninstall_entry()["InstallLocation"]),
            # As the list of programs runs the entry, a user going through
            # the pages.
            "through its pages": lambda: self.run_alone(
                os.environ["BRAMIL_UTILISATEUR"], self.product,
                self.uninstall_entry()["UninstallString"], display=True),
        }
        for way, uninstall in ways.items():
            with self.subTest(way=way):
                self.install()
                status = uninstall()
                left = {os.path.relpath(os.path.join(path, name), folder)
                        for path, _, names in os.walk(folder) for name in names}
                self.assertEqual(status, DONE, self.last_output)
                self.assertLessEqual(left, {UNINSTALLER, UNINSTALLER_PROPER})
                self.assertIsNone(self.uninstall_entry(), "the uninstall entry is left behind")
                # uninstall_entry waited for every process of the prefix.
                self.assertFalse(os.path.exists(folder), "the installation folder is left behind")
                for shortcut in self.shortcuts():
                    self.assertFalse(os.path.exists(shortcut), f"{shortcut} is left behind")

    def test_desinstaller_without_the_uninstaller_beside_it_stops_with_the_status_of_any_other_error(self):
        windows_folder = "C:\\Bramil-seul"
        folder = self.wine.unix_path(windows_folder)
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder)
        shutil.copy(os.environ["BRAMIL_DESINSTALLER"], os.path.join(folder, UNINSTALLER))
        # Silent, it shows nothing that would wait for a user.
        self.assertEqual(self.run_alone(os.path.join(folder, UNINSTALLER), "/S"), OTHER_ERROR,
                         self.last_output)
        self.assertEqual(os.listdir(folder), [UNINSTALLER])

    def test_installer_that_cannot_write_its_files_stops_with_the_status_of_any_other_error(self):
        # A folder where the launcher is to go cannot be written over.
        windows_folder = "C:\\Bramil-essai"
        folder = self.wine.unix_path(windows_folder)
        os.makedirs(os.path.join(folder, "bramil.exe"))
        self.addCleanup(shutil.rmtree, folder)
        installed = self.wine.run(self.installer, "/S", f"/D={windows_folder}")
        self.assertEqual(installed.returncode, OTHER_ERROR)
        self.assertIsNone(self.uninstall_entry(), "an uninstall entry was written")
        self.assertFalse(os.path.exists(os.path.join(folder, UNINSTALLER)))
        for shortcut in self.shortcuts():
            self.assertFalse(os.path.exists(shortcut), f"{shortcut} was made")

    def test_silent_install_told_so_lays_no_desktop_shortcut(self):
        self.install("/SansRaccourciBureau")
        self.addCleanup(self.uninstall, self.default_folder())
        start_menu, desktop = self.shortcuts()
        self.assertTrue(os.path.isfile(start_menu), "no Start-menu shortcut")
        self.assertFalse(os.path.exists(desktop), "a desktop shortcut was laid")

    def test_installed_launcher_is_stripped_and_links_its_debug_information_kept_in_the_build(self):
        self.install()
        self.addCleanup(self.uninstall, self.default_folder())
        installed = os.path.join(self.default_folder(), "bramil.exe")
        self.assertLess(os.path.getsize(installed), MIB)
        with open(installed, "rb") as program:
            sections = pe_sections(program.read())
        self.assertEqual([name for name in sections if name.startswith(".debug")], [])
        link = sections[".gnu_debuglink"]
        name, _, rest = link.partition(b"\0")
        self.assertEqual(name, b"bramil.exe.debug")
        (crc,) = struct.unpack_from("<I", link, (len(name) + 4) // 4 * 4)
        debug_file = os.environ["BRAMIL_LAUNCHER"] + ".debug"
        with open(debug_file, "rb") as debug:
            debug_sections = pe_sections(debug.read())
            debug.seek(0)
            self.assertEqual(crc, zlib.crc32(debug.read()))
        self.assertIn(".debug_info", debug_sections)
        self.assertEqual(
            [name for _, _, names in os.walk(self.default_folder()) for name in names
             if name.endswith(".debug")], [], "debug information was installed")

    def test_installer_and_desinstaller_are_windowed_64_bit_programs_that_ask_for_no_administrator_rights(self):
        for path in (self.installer, os.environ["BRAMIL_DESINSTALLER"]):
            with self.subTest(program=os.path.basename(path)):
                with open(path, "rb") as program:
                    data = program.read()
                (header,) = struct.unpack_from("<I", data, 0x3C)
                self.assertEqual(data[header:header + 4], b"PE\0\0")
                (machine,) = struct.unpack_from("<H", data, header + 4)
                self.assertEqual(machine, IMAGE_FILE_MACHINE_AMD64)
                # No console window opens for either.
                (subsystem,) = struct.unpack_from("<H", data, header + 24 + 68)
                self.assertEqual(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)
                self.assertRegex(data, rb'<requestedExecutionLevel\s+level="asInvoker"')
                # And draws itself at the screen's scale.
                self.assertRegex(data, rb'<dpiAware[^>]*>true(/pm)?</dpiAware>')


if __name__ == "__main__":
    unittest.main()
