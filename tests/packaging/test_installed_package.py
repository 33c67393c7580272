"""The Debian package installed on this machine as a user installs it, with
apt as root, then started by an ordinary user from the menu's command: it
shows the companion it ships. Runs in its own network namespace and X server
(tests/support/isolated.sh --display); removes the package again at the end.

Installing touches /usr/lib/bramil and /usr/bin/bramil only; one run at a
time holds them (a lock in /tmp), and a Bramil installed by anyone else is
left alone: the case then skips."""

import fcntl
import glob
import json
import os
import pwd
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from manifest import manifest
from screen import send_close_request, wait_for_window

LOCK = "/tmp/bramil-paquet-installe.lock"
HAND_OVER_SECONDS = 60
# The ordinary user the launcher runs as: no rights of its own anywhere.
USER = "nobody"


def is_installed(package):
    listed = subprocess.run(["dpkg-query", "--show", "--showformat=${Status}", package],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    return listed.stdout.decode("utf-8").endswith(" installed")


def end(pid):
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass


class InstalledPackage(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        self.name = manifest()["packageName"]
        (self.package,) = glob.glob(os.path.join(os.environ["BRAMIL_PACKAGES"], "sortie", "*.deb"))
        lock = open(LOCK, "w", encoding="utf-8")  # pylint: disable=consider-using-with
        self.addCleanup(lock.close)
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self.skipTest("another run of this case holds the installed package")
        if is_installed(self.name):
            self.skipTest(f"{self.name} is installed already; this case leaves it alone")

    def apt_install(self):
        self.addCleanup(subprocess.run, ["dpkg", "--purge", self.name],
                        stdout=subprocess.DEVNULL, check=True)
        done = subprocess.run(
            ["apt-get", "install", "--yes", "--no-install-recommends",
             "-o", "DPkg::Lock::Timeout=120", os.path.abspath(self.package)],
            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"),
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, check=False)
        self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace"))

    def user_home(self):
        """A home of the user's own, where the launcher and the companion
        may write; nothing else is theirs."""
        account = pwd.getpwnam(USER)
        home = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        runtime = os.path.join(home, "run")
        os.mkdir(runtime, 0o700)
        for path in (home, runtime):
            os.chown(path, account.pw_uid, account.pw_gid)
        os.chmod(home, 0o755)
        return account, home, runtime

    def test_package_installed_with_apt_shows_its_companion_to_an_ordinary_user(self):
        self.apt_install()
        root = f"/usr/lib/{self.name}"
        for path in (root, f"{root}/app"):
            self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755, path)
        self.assertEqual(os.path.realpath("/usr/bin/bramil"), f"{root}/bramil")

        account, home, runtime = self.user_home()
        report = os.path.join(home, "temoin.json")
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith("XDG_")}
        environment.update(HOME=home, USER=USER, LOGNAME=USER, XDG_RUNTIME_DIR=runtime,
                           PATH="/usr/local/bin:/usr/bin:/bin", BRAMIL_TEMOIN=report)
        launcher = subprocess.Popen(["bramil"], env=environment, cwd=home,
                                    user=account.pw_uid, group=account.pw_gid, extra_groups=[],
                                    stdin=subprocess.DEVNULL)
        self.addCleanup(launcher.wait)
        self.addCleanup(end, launcher.pid)
        window = wait_for_window(launcher)

        deadline = time.monotonic() + HAND_OVER_SECONDS
        while not os.path.exists(report + ".vu") and time.monotonic() < deadline:
            self.assertIsNone(launcher.poll(), "the launcher ended before showing the companion")
            time.sleep(0.1)
        self.assertTrue(os.path.exists(report), "the shipped companion was never started")
        with open(report, encoding="utf-8") as file:
            started = json.load(file)
        self.addCleanup(end, started["pid"])
        self.assertTrue(os.path.exists(report + ".vu"), "the window never showed the companion")
        self.assertEqual(started["script"], f"{root}/app/server.py")
        self.assertEqual(started["cwd"], f"{root}/app")
        self.assertEqual(started["uid"], account.pw_uid)

        send_close_request(window)
        self.assertEqual(launcher.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main()
