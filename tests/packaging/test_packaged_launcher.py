"""The launcher as the Debian package lays it out, started the way a desktop
entry starts it: through the link in /usr/bin. Runs in its own network
namespace and X server (tests/support/isolated.sh --display)."""

import glob
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from manifest import manifest
from screen import send_close_request, wait_for_window

REPORT_WAIT_SECONDS = 60


def end(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class PackagedLauncher(unittest.TestCase):
    def setUp(self):
        (package,) = glob.glob(os.path.join(os.environ["BRAMIL_PACKAGES"], "sortie", "*.deb"))
        self.root = os.path.realpath(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        subprocess.run(["dpkg-deb", "--extract", package, self.root], check=True)

    def test_launcher_started_through_the_usr_bin_link_runs_the_packaged_companion(self):
        report = os.path.join(self.root, "temoin.json")
        launcher = subprocess.Popen(
            [os.path.join(self.root, "usr", "bin", manifest()["packageName"])],
            env=dict(os.environ, BRAMIL_TEMOIN=report),
        )
        self.addCleanup(launcher.wait)
        self.addCleanup(end, launcher.pid)
        window = wait_for_window(launcher)

        deadline = time.monotonic() + REPORT_WAIT_SECONDS
        while not os.path.exists(report) and time.monotonic() < deadline:
            self.assertIsNone(launcher.poll(), "the launcher ended before starting the companion")
            time.sleep(0.1)
        self.assertTrue(os.path.exists(report), "the packaged companion was never started")
        with open(report, encoding="utf-8") as file:
            started = json.load(file)
        self.addCleanup(end, started["pid"])
        # Closed as a user closes it, the launcher takes its web engine's
        # helper processes down with it before the temporary home goes.
        send_close_request(window)
        launcher.wait(timeout=30)

        app = os.path.join(self.root, "usr", "lib", manifest()["packageName"], "app")
        self.assertEqual(started["script"], os.path.join(app, "server.py"))
        self.assertEqual(started["cwd"], app)
        self.assertEqual(started["sans_navigateur"], "1")


if __name__ == "__main__":
    unittest.main()
