"""Wine as the tests use it: the build machine's paths as Windows programs
see them, and a prefix of a check's own with a home folder of its own."""

import os
import subprocess


def windows_path(path):
    """A host path as Windows programs under Wine see it, on drive Z:."""
    return "Z:" + str(path).replace("/", "\\")


class Session:
    """Runs Windows programs in the prefix DIRECTORY/prefix, with
    DIRECTORY/home as the home folder Wine links the desktop and documents
    folders into."""

    def __init__(self, wine, directory):
        self.wine = wine
        self.prefix = os.path.join(directory, "prefix")
        home = os.path.join(directory, "home")
        os.makedirs(os.path.join(home, "Desktop"), exist_ok=True)
        self.environment = dict(
            os.environ,
            HOME=home,
            WINEPREFIX=self.prefix,
            WINEDEBUG="-all",
            # No Mono or Gecko set-up dialogs, and no menu entries or
            # desktop files written for the host's desktop.
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
        )
        self.environment.pop("DISPLAY", None)

    def run(self, *arguments, debug="-all"):
        """Runs one program and waits until every process it started in the
        prefix has ended: an uninstaller, for one, copies itself away and
        returns at once. `debug` chooses the Wine messages in its output."""
        completed = subprocess.run(
            [self.wine, *arguments],
            env=dict(self.environment, WINEDEBUG=debug),
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            check=False,
        )
        subprocess.run([self.server(), "-w"], env=self.environment, check=True)
        return completed

    def server(self):
        beside = os.path.join(os.path.dirname(os.path.realpath(self.wine)), "wineserver")
        return beside if os.path.exists(beside) else "wineserver"

    def unix_path(self, windows_path):
        drive, _, rest = windows_path.partition(":\\")
        if drive.upper() != "C":
            raise ValueError(f"{windows_path} is not on drive C")
        return os.path.join(self.prefix, "drive_c", *rest.split("\\"))

    def user_folder(self):
        """The Windows user's profile folder, as a host path."""
        users = os.path.join(self.prefix, "drive_c", "users")
        (user,) = [name for name in os.listdir(users) if name != "Public"]
        return os.path.join(users, user)
