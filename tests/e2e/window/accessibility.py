"""A session's accessibility bus for the window tests, as a desktop gives one
to its applications, and a client of it (accessible_client.py) run with the
system's Python, which has the AT-SPI bindings."""

import os
import queue
import signal
import subprocess
import threading

from screen import check, wait_until

CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_client.py")
SYSTEM_PYTHON = os.environ.get("BRAMIL_SYSTEM_PYTHON", "/usr/bin/python3")
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def _start_group(command, **options):
    """In a process group of its own, so that what it starts ends with it."""
    return subprocess.Popen(command, start_new_session=True, **options)


def _end_group(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    process.wait(timeout=30)


class AccessibleSession:
    """A session bus with the accessibility bus on it. `environment` is what
    an application of that session is started with."""

    def __enter__(self):
        self._processes = []
        bus = _start_group(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._processes.append(bus)
        address = bus.stdout.readline().strip()
        check(address, "the session bus gave no address")
        self.environment = {name: value for name, value in os.environ.items()
                            if name not in ("NO_AT_BRIDGE", "PYTHONPATH")}
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = address
        self._processes.append(_start_group([BUS_LAUNCHER, "--launch-immediately"],
                                            env=self.environment, stderr=subprocess.DEVNULL))
        # Applications and clients alike find the accessibility bus through
        # the session bus: it must answer there before either starts.
        wait_until(lambda: subprocess.run(
            ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
             "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.environment,
            capture_output=True, check=False).returncode == 0, 30, "the accessibility bus")
        return self

    def __exit__(self, *_):
        for process in reversed(self._processes):
            _end_group(process)

    def run_client(self, mode, *arguments, timeout=30):
        """What accessible_client.py prints in a mode that ends by itself."""
        return subprocess.run([SYSTEM_PYTHON, CLIENT, mode, *arguments], env=self.environment,
                              capture_output=True, text=True, timeout=timeout,
                              check=True).stdout.splitlines()

    def listener(self):
        """accessible_client.py listen, running, once it listens."""
        return Listener(self)


class Listener:
    def __init__(self, session):
        self._process = _start_group([SYSTEM_PYTHON, CLIENT, "listen"], env=session.environment,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        session._processes.append(self._process)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        check(self.next_line(30) == "listening", "the accessibility client does not listen")

    def _read(self):
        for line in self._process.stdout:
            self.lines.put(line.rstrip("\n"))

    def next_line(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def drain(self):
        seen = []
        while not self.lines.empty():
            seen.append(self.lines.get())
        return seen
