"""The launcher as a user installs it: a copy of the real bramil binary in a
temporary layout, run with a session bus of its own, seen through its window,
its standard error and what the fake interpreters of
tests/fixtures/supervision wrote down.

The test process makes itself a child subreaper, so every process the
launcher leaves behind becomes its child once the launcher has ended: it can
then read how each one ended, and end whatever is left.
"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from accounts import as_user, own_folder
from processes import processes_with_parent
from screen import (Failure, artifact_path, check, grab_window, loading_state,
                    send_close_request, wait_for_window, wait_until)

BACKEND = ("127.0.0.1", 8765)
SERVICE_BACKGROUND = (0xEE, 0xF6, 0xFF)
# Only the system's own interpreters: a developer's or CI's own Python
# set-up must not decide which interpreter a test meets.
LAUNCHER_PATH = "/usr/bin:/bin"
FIXTURES = os.environ["SUPERVISION_FIXTURES"]
STAND_IN = os.environ["SUPERVISION_STAND_IN"]
_PR_SET_CHILD_SUBREAPER = 36
# What ending_of says of a process the launcher collected itself.
REAPED_BY_THE_LAUNCHER = "collected by the launcher"
# Names of the session's own services, which its bus starts on demand.
SESSION_SERVICES = ("at-spi",)


class Start:
    """One line written by a fake interpreter (see tests/fixtures/supervision/record.sh)."""

    def __init__(self, line):
        fields = line.rstrip("\n").split("\t")
        self.event, self.program = fields[0], fields[1]
        self.pid, self.time = int(fields[2]), float(fields[3])
        self.cwd, self.no_browser, self.no_browser_copies = fields[4], fields[5], int(fields[6])
        self.arguments = fields[7:]

    def __repr__(self):
        return f"{self.event} {self.program} pid {self.pid} at {self.time:.3f}"


class Layout:
    """A temporary installation. Its root lies under a folder whose name has a
    space and a non-ASCII letter, as a user's own folders may."""

    def __init__(self, launcher):
        self.base = tempfile.mkdtemp(prefix="bramil-supervision-")
        self.root = os.path.join(self.base, "Mes programmes à moi", "Bramil")
        self.log = os.path.join(self.base, "interpreters.log")
        self._launcher = launcher
        os.makedirs(self.root)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def place_launcher(self, *folders):
        """The bramil binary in root/folders; a real file, since the launcher
        finds its installation from its own resolved path."""
        target = self.path(*folders, "bramil")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        try:
            os.link(self._launcher, target)
        except OSError:
            shutil.copy2(self._launcher, target)
        return target

    def place_script(self, *folders):
        """The stand-in companion as root/folders/app/server.py."""
        target = self.path(*folders, "app", "server.py")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(STAND_IN, target)
        return target

    def place_interpreter(self, fixture, *relative):
        target = self.path(*relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(FIXTURES, fixture), target)
        os.chmod(target, 0o755)
        return target

    def records(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return [Start(line) for line in log if line.strip()]

    def starts(self):
        return [record for record in self.records() if record.event == "start"]

    def remove(self):
        shutil.rmtree(self.base, ignore_errors=True)


def companion_beside_launcher(program):
    """A layout of the commonest kind, app/server.py beside the launcher: the
    layout, the script and the launcher."""
    layout = Layout(program)
    return layout, layout.place_script(), layout.place_launcher()


def backend_accepts():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.settimeout(0.3)
        try:
            probe.connect(BACKEND)
            return True
        except OSError:
            return False


# Another account's program on the service's address: it counts the
# connections it accepts and the bytes each brings, and answers nothing.
_FOREIGN_SERVICE = """
import socket, threading
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 8765))
listener.listen(64)
print("prêt", flush=True)
def drain(connection):
    while True:
        data = connection.recv(65536)
        if not data:
            return
        print(f"reçu {len(data)}", flush=True)
while True:
    connection, _ = listener.accept()
    print("connexion", flush=True)
    threading.Thread(target=drain, args=(connection,), daemon=True).start()
"""


class ForeignService:
    """Another account's listener on 127.0.0.1:8765, as a context manager:
    entering starts it and waits until it listens."""

    def __init__(self, uid=65534):
        self._uid = uid
        self._lines = []
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(
            as_user(self._uid, ["python3", "-c", _FOREIGN_SERVICE]), stdout=subprocess.PIPE,
            stdin=subprocess.DEVNULL, text=True)
        check(self.process.stdout.readline().strip() == "prêt",
              "the other account's listener did not start")
        threading.Thread(target=self._read, daemon=True).start()
        return self

    def __exit__(self, *_):
        self.process.kill()
        self.process.wait()

    def _read(self):
        for line in self.process.stdout:
            self._lines.append(line.strip())

    def connections(self):
        return sum(1 for line in self._lines if line == "connexion")

    def bytes_received(self):
        return sum(int(line.split()[1]) for line in self._lines if line.startswith("reçu "))


class PortWatch:
    """Notes when the backend address first accepts a connection, probing
    every 20 ms from entering until it does or until leaving."""

    def __init__(self):
        self._opened_at = None
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def _watch(self):
        while not self._stop.is_set():
            if backend_accepts():
                self._opened_at = time.time()
                return
            time.sleep(0.02)

    def opened_at(self):
        return self._opened_at

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *_):
        self._stop.set()
        self._thread.join()


def command_line(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
        return [os.fsdecode(part) for part in cmdline.read().split(b"\0")[:-1]]


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as environ:
        return [os.fsdecode(entry) for entry in environ.read().split(b"\0") if entry]


def page_state(image):
    """What the window shows: "service" (the stand-in's page), "attente" or
    "echec" (the loading page's two states), or None (nothing painted yet, or
    neither)."""
    samples = [image.pixel(x, y) for x in (5, image.width // 2, image.width - 6)
               for y in (5, image.height - 6)]
    if all(sample == SERVICE_BACKGROUND for sample in samples):
        return "service"
    return loading_state(image)


class Run:
    """One run of an installed launcher, as a context manager: entering starts
    it and waits for its window; leaving ends whatever the run left behind,
    so a failing case leaves nothing running for the next."""

    def __init__(self, program, layout, name, environment=None, keep=(), user=None, wrapper=()):
        """keep: pids of the test's own processes, which the run leaves alone.
        user: the account the launcher and its session bus run as, with a
        home and a runtime folder of its own; the test's own when None.
        wrapper: a command the launcher is run through, which execs it."""
        self.name = name
        self.user = user
        self._wrapper = list(wrapper)
        self.layout = layout
        self._program = program
        self._environment = environment or {}
        self._keep = set(keep)
        self._lines = []
        self._lines_lock = threading.Lock()
        self._errors = None
        self._bus = None
        self.process = None
        self.window = None
        self.started_at = None
        self.environment = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._end_everything()
            raise
        return self

    def __exit__(self, *_):
        self._end_everything()

    def _start(self):
        os.makedirs(artifact_path(""), exist_ok=True)
        self._errors = open(artifact_path(f"{self.name}.stderr.txt"), "w", encoding="utf-8")
        check(ctypes.CDLL(None).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0,
              "cannot become a child subreaper")
        session = self._session_of_user()
        # A desktop session has its bus; without one, the toolkit would start
        # bus daemons of its own that outlive the test.
        self._bus = subprocess.Popen(
            self._as_user(["dbus-daemon", "--session", "--nofork", "--print-address=1"]),
            stdout=subprocess.PIPE, stderr=self._errors, text=True, env={**os.environ, **session})
        bus_address = self._bus.stdout.readline().strip()
        check(bus_address, "the session bus gave no address")
        environment = {name: value for name, value in os.environ.items()
                       if name != "PYTHONPATH"}
        environment.update({
            "PATH": LAUNCHER_PATH,
            "DBUS_SESSION_BUS_ADDRESS": bus_address,
            "SUPERVISION_LOG": self.layout.log,
            "SUPERVISION_FIXTURES": FIXTURES,
        })
        environment.update(session)
        environment.update(self._environment)
        # What the launcher was started with, for the checks of what its
        # children inherit.
        self.environment = environment
        self.started_at = time.time()
        self.process = subprocess.Popen(self._as_user([*self._wrapper, self._program]),
                                        env=environment,
                                        stdin=subprocess.DEVNULL, stdout=self._errors,
                                        stderr=subprocess.PIPE)
        reader = threading.Thread(target=self._read_errors, daemon=True)
        reader.start()
        try:
            self.window = wait_for_window(self.process)
        except Failure as failure:
            # A launcher that ended before its window says why on its
            # standard error; CI keeps the output, not the artifacts.
            reader.join(timeout=5)
            with self._lines_lock:
                said = "".join(line for _, line in self._lines)
            raise Failure(f"{failure}; its standard error:\n{said}") from None

    def keep_process(self, pid):
        """Leaves the test's own process `pid` alone at the end of the run."""
        self._keep.add(pid)

    def _as_user(self, command):
        return command if self.user is None else as_user(self.user, command)

    def _session_of_user(self):
        """The variables of the user's own session: its home, data and
        runtime folders, and a layout it can read and write its log in."""
        if self.user is None:
            return {}
        home = own_folder(self.user, os.path.join(self.layout.base, "home"))
        runtime = own_folder(self.user, os.path.join(home, "run"))
        os.chmod(self.layout.base, 0o755)
        with open(self.layout.log, "a", encoding="utf-8"):
            pass
        os.chown(self.layout.log, self.user, self.user)
        return {"HOME": home, "XDG_RUNTIME_DIR": runtime,
                "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"),
                "XDG_CONFIG_HOME": os.path.join(home, ".config")}

    def _read_errors(self):
        for raw in self.process.stderr:
            now = time.time()
            line = raw.decode("utf-8", "replace")
            with self._lines_lock:
                self._lines.append((now, line))
                if not self._errors.closed:
                    self._errors.write(f"{now - self.started_at:9.3f} {line}")
                    self._errors.flush()

    def first_error_line(self, text):
        """When a line holding text reached the launcher's standard error,
        which its backend shares; None if none has."""
        with self._lines_lock:
            return next((when for when, line in self._lines if text in line), None)

    def error_lines_with(self, text):
        """How many lines holding text reached the launcher's standard error."""
        with self._lines_lock:
            return sum(1 for _, line in self._lines if text in line)

    def grab(self):
        return grab_window(self.window)

    def wait_for_state(self, state, timeout):
        """The time and the picture of the first grab that shows state."""
        def shown():
            image = self.grab()
            return (time.time(), image) if page_state(image) == state else None
        return wait_until(shown, timeout, f"the window to show {state}", interval=0.1)

    def backend_children(self, script):
        """The launcher's children whose last argument is the script."""
        found = []
        for pid, _ in processes_with_parent(self.process.pid):
            try:
                arguments = command_line(pid)
            except OSError:
                continue
            if arguments and arguments[-1] == script:
                found.append(pid)
        return found

    def service_child(self, script):
        """Once the window shows the companion: the one child of the launcher
        that runs the script."""
        self.wait_for_state("service", 60)
        backends = self.backend_children(script)
        check(len(backends) == 1, f"{len(backends)} children of the launcher run the script")
        return backends[0]

    def close(self):
        """Closes the window as a user does and waits for the launcher to end."""
        send_close_request(self.window)
        try:
            status = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            check(False, "the launcher still runs 30 s after its window was closed")
        check(status == 0, f"the launcher ended with status {status} after its window closed")

    def ending_of(self, pid, timeout=10):
        """How a process that the launcher started has ended, once the launcher
        itself has: the name of the signal that killed it, "exit N",
        REAPED_BY_THE_LAUNCHER when the launcher collected it before it
        ended itself, or None while it still runs."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                reaped, status = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                # Never handed to this process: its parent, the launcher,
                # collected it, and alone knows how it ended.
                if not os.path.exists(f"/proc/{pid}"):
                    return REAPED_BY_THE_LAUNCHER
                reaped, status = 0, 0
            if reaped == pid:
                if os.WIFSIGNALED(status):
                    return signal.Signals(os.WTERMSIG(status)).name
                return f"exit {os.WEXITSTATUS(status)}"
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)

    def check_nothing_left(self):
        """Once the launcher has ended and its session bus is gone, every
        process that it started has ended too. The accessibility services
        belong to the session, whose bus starts them for any toolkit that
        asks: one still starting when the bus goes can outlive it, so they
        are not counted, and are ended here."""
        self._stop_bus()
        own = {self.process.pid, self._bus.pid, *self._keep}
        deadline = time.monotonic() + 15
        while True:
            alive = []
            services = []
            for pid, name in processes_with_parent(os.getpid()):
                if pid in own:
                    continue
                try:
                    reaped, _ = os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    continue
                if reaped == pid:
                    continue
                if name.startswith(SESSION_SERVICES):
                    services.append(pid)
                else:
                    alive.append(f"{pid} ({name})")
            if not alive:
                for pid in services:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                return
            check(time.monotonic() < deadline,
                  "still running 15 s after the launcher ended: " + ", ".join(alive))
            time.sleep(0.1)

    def _stop_bus(self):
        if self._bus is not None and self._bus.poll() is None:
            self._bus.terminate()
            self._bus.wait(timeout=10)

    def _end_everything(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._stop_bus()
        # Everything left is a descendant of this run, reparented here.
        own = {process.pid for process in (self.process, self._bus) if process is not None}
        for pid, _ in processes_with_parent(os.getpid()):
            if pid in own or pid in self._keep:
                continue
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        if self._errors is not None:
            with self._lines_lock:
                self._errors.close()
        self.layout.remove()
