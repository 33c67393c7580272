"""One Bramil at a time: the real launcher launched again while it runs, or
while it ends, on one session bus of the test's own; and launched without
any session bus.
Usage: instance.py <case> <bramil binary> <lingering_end.so>"""

import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from installed import LAUNCHER_PATH, Layout, Run, backend_accepts, environment_of, page_state
from processes import processes_with_parent
from screen import (artifact_path, check, grab_window, run_case, send_close_request,
                    visible_windows_of, wait_for_window, wait_until)

# A second launch ends within this, its request answered.
HAND_OVER_LIMIT = 2.0
# The launcher's identifier (lanceur/manifeste.json), which names its lock.
IDENTIFIER = "fr.verdalis.bramil"
# Another account's program, listening under a name it is given in the
# abstract namespace and answering nothing.
SQUATTER = """
import socket, sys, time
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(b"\\0" + sys.argv[1].encode())
listener.listen(64)
print("prêt", flush=True)
held = []
while True:
    held.append(listener.accept()[0])
"""
# A launch on a session bus that never answers shows its window within this:
# the second the start waits for the bus, and the start itself.
SILENT_BUS_MAP_LIMIT = 6.0
# How long the test holds a first instance between its exit event and its end.
LINGERING_MS = 1500


class Bus:
    """A session bus of the test's own, shared by the launches of a case."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, text=True)
        self.address = self.process.stdout.readline().strip()
        check(self.address, "the session bus gave no address")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


class SilentBus:
    """A session bus that accepts every connection and then never says a
    word, as a bus daemon that is stopped or stuck does; one that `greets`
    goes through the authentication first and is silent after it, to the
    client's first call."""

    GUID = "0123456789abcdef0123456789abcdef"

    def __init__(self, greets=False):
        self._folder = tempfile.mkdtemp(prefix="bramil-bus-muet-")
        path = os.path.join(self._folder, "bus")
        self.address = f"unix:path={path}"
        self._greets = greets
        self._listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._listener.bind(path)
        self._listener.listen(64)
        self._held = []
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            self._held.append(connection)
            self.connections += 1
            if self._greets:
                threading.Thread(target=self._greet, args=(connection,), daemon=True).start()

    def _greet(self, connection):
        """The server's side of the authentication, line by line, up to BEGIN."""
        received = b""
        try:
            while b"BEGIN\r\n" not in received:
                chunk = connection.recv(4096)
                if not chunk:
                    return
                received += chunk
                while b"\r\n" in received and not received.startswith(b"BEGIN\r\n"):
                    line, received = received.split(b"\r\n", 1)
                    words = line.lstrip(b"\0").split()
                    if words[:2] == [b"AUTH", b"EXTERNAL"] and len(words) == 2:
                        connection.sendall(b"DATA\r\n")
                    elif words[:1] == [b"AUTH"] and len(words) == 1:
                        connection.sendall(b"REJECTED EXTERNAL\r\n")
                    elif words[:1] in ([b"AUTH"], [b"DATA"]):
                        connection.sendall(b"OK " + self.GUID.encode() + b"\r\n")
                    elif words[:1] == [b"NEGOTIATE_UNIX_FD"]:
                        connection.sendall(b"AGREE_UNIX_FD\r\n")
                    else:
                        connection.sendall(b"ERROR\r\n")
        except OSError:
            return

    def stop(self):
        self._listener.close()
        for connection in self._held:
            connection.close()
        for name in os.listdir(self._folder):
            os.unlink(os.path.join(self._folder, name))
        os.rmdir(self._folder)


def end_leftovers():
    """Ends whatever the case's processes left behind: the test is a child
    subreaper (see installed.py), so all of it is the test's own child now,
    the services a bus started for its clients included."""
    for pid, _ in processes_with_parent(os.getpid()):
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass


class Screen:
    """What the test reads of the X server itself: the keyboard focus, the
    stacking order, and a window of its own to take both from the launcher."""

    def __init__(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        for name in ("XMapRaised", "XRaiseWindow"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                       ctypes.c_ulong]
        x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_int)]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        check(self.display, "cannot open the X display")
        self.root = x11.XDefaultRootWindow(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)

    def cover_and_take_focus(self):
        """A plain window over the whole screen, raised and given the focus,
        as another program the user turned to would be."""
        window = self.x11.XCreateSimpleWindow(self.display, self.root, 0, 0, 1920, 1080, 0, 0,
                                              0x202020)
        self.x11.XMapRaised(self.display, window)
        self.x11.XSync(self.display, 0)
        time.sleep(0.2)
        self.x11.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        self.x11.XSync(self.display, 0)
        return window

    def _tree(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        self.x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(count))
        found = [children[i] for i in range(count.value)]
        if children:
            self.x11.XFree(children)
        return parent.value, found

    def stacking(self):
        """The screen's top-level windows, bottom first."""
        return self._tree(self.root)[1]

    def focus(self):
        window, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x11.XGetInputFocus(self.display, ctypes.byref(window), ctypes.byref(revert))
        return window.value

    def top_level_of(self, window):
        """The child of the root that holds `window`; None for the root itself
        or for PointerRoot and None focus."""
        while window > 1 and window != self.root:
            parent, _ = self._tree(window)
            if parent == self.root:
                return window
            window = parent
        return None


def launcher_windows():
    """Every visible window titled as the launcher's main window, whoever owns it."""
    listed = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Bramil "],
                            capture_output=True, text=True, check=False).stdout
    return [int(window) for window in listed.split()]


def only_one(window):
    """The launcher's windows are `window` alone. A search that meets a
    window being destroyed (an engine process ending) finds nothing, so an
    empty answer is asked again."""
    found = wait_until(launcher_windows, 5, "the launcher's windows")
    check(found == [window], f"the launcher's windows are {found}, not {window} alone")


def place(program):
    layout = Layout(program)
    layout.place_script()
    launcher = layout.place_launcher("lanceur")
    # python3 beside the launcher, found first: writes each start down, then
    # runs the real one.
    layout.place_interpreter("serves.sh", "lanceur", "python3")
    return layout, launcher


def launch(launcher, layout, environment, name):
    os.makedirs(artifact_path(""), exist_ok=True)
    errors = open(artifact_path(f"{name}.stderr.txt"), "w", encoding="utf-8")
    process = subprocess.Popen([launcher], env=environment, stdin=subprocess.DEVNULL,
                               stdout=errors, stderr=errors)
    errors.close()
    return process


def written_by(name):
    """What a launch wrote on its standard error, less the companion's own log,
    which shares it."""
    with open(artifact_path(f"{name}.stderr.txt"), encoding="utf-8") as written:
        return "".join(line for line in written if not line.startswith("compagnon d'exemple:"))


def check_ended_in_silence(name, status):
    """Launch `name` ended with `status` 0, its companion stopped with it, and
    it wrote nothing."""
    check(status == 0, f"{name}: the launch ended with status {status}")
    wait_until(lambda: not backend_accepts(), 10, "the companion to stop")
    text = written_by(name)
    check(not text.strip(), f"{name}: the launch wrote {text!r}")


def launcher_environment(layout, bus_address, leave_out=()):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "DBUS_SESSION_BUS_ADDRESS", *leave_out)}
    environment.update({"PATH": LAUNCHER_PATH, "SUPERVISION_LOG": layout.log,
                        "SUPERVISION_FIXTURES": os.environ["SUPERVISION_FIXTURES"]})
    if bus_address is not None:
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus_address
    return environment


def end_all(processes):
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.wait()


def shown(window, what, timeout=60):
    def showing():
        image = grab_window(window)
        return image if page_state(image) == "service" else None
    return wait_until(showing, timeout, what, interval=0.1)


def a_second_launch_brings_the_first_window_forward_and_ends_with_status_0(program, _):
    layout, launcher = place(program)
    screen = Screen()
    bus = Bus()
    second = None
    try:
        environment = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
        with Run(launcher, layout, "premiere", environment, keep={bus.process.pid}) as run:
            run.wait_for_state("service", 60)
            check(len(layout.starts()) == 1, f"the companion started {layout.starts()}")

            cover = screen.cover_and_take_focus()
            check(screen.top_level_of(screen.focus()) == cover,
                  "the test's own window did not take the focus")
            stacking = screen.stacking()
            check(stacking.index(cover) > stacking.index(run.window),
                  "the test's own window is not above the launcher's")

            started = time.monotonic()
            second = launch(launcher, layout, launcher_environment(layout, bus.address),
                            "seconde")
            try:
                status = second.wait(timeout=HAND_OVER_LIMIT)
            except subprocess.TimeoutExpired:
                check(False, f"the second launch still runs {HAND_OVER_LIMIT} s after it began")
            ended = time.monotonic() - started
            print(f"second launch ended after {ended:.3f} s with status {status}")
            check(status == 0, f"the second launch ended with status {status}")

            focused = wait_until(lambda: screen.top_level_of(screen.focus()) == run.window,
                                 HAND_OVER_LIMIT, "the keyboard focus on the first window",
                                 interval=0.05)
            check(focused, "the keyboard focus is not on the first window")
            stacking = screen.stacking()
            check(stacking.index(run.window) > stacking.index(cover),
                  "the first window was not raised above the test's own")
            image = shown(run.window, "the first window to show the companion on top")
            image.save_png(artifact_path("premiere-au-premier-plan.png"))
            only_one(run.window)
            check(visible_windows_of(second.pid) == [], "the second launch showed a window")
            check(len(layout.starts()) == 1,
                  f"the companion was started again: {layout.starts()}")
            run.close()
            check(not backend_accepts(), "the companion still answers after the window closed")
            bus.stop()
            run.check_nothing_left()
    finally:
        end_all([second] if second else [])
        screen.close()
        bus.stop()
        end_leftovers()


def a_second_launch_while_the_first_ends_waits_for_it_and_opens_its_own_window(program, lingering):
    layout, launcher = place(program)
    mark = os.path.join(layout.base, "fin")
    bus = Bus()
    second = None
    try:
        environment = {"DBUS_SESSION_BUS_ADDRESS": bus.address, "LD_PRELOAD": lingering,
                       "BRAMIL_TEST_END_MARK": mark, "BRAMIL_TEST_END_DELAY_MS": str(LINGERING_MS)}
        with Run(launcher, layout, "finissante", environment, keep={bus.process.pid}) as run:
            run.wait_for_state("service", 60)
            send_close_request(run.window)
            wait_until(lambda: os.path.exists(mark), 10, "the first launch's exit event")
            check(run.process.poll() is None, "the first launch ended without lingering")
            # Killed by the exit handler, which does not wait for it to end.
            wait_until(lambda: not backend_accepts(), 1, "the first launch's companion to end")

            second = launch(launcher, layout, launcher_environment(layout, bus.address),
                            "apres-fin")
            status = run.process.wait(timeout=30)
            first_gone = time.monotonic()
            check(status == 0, f"the first launch ended with status {status}")
            check(second.poll() is None,
                  f"the second launch ended with status {second.returncode} instead of opening "
                  "its own window")

            window = wait_until(lambda: (visible_windows_of(second.pid) or [None])[0], 30,
                                "the second launch's own window")
            print(f"first launch gone -> second window {time.monotonic() - first_gone:.3f} s")
            image = shown(window, "the second window to show the companion")
            image.save_png(artifact_path("apres-fin.png"))
            only_one(window)
            starts = layout.starts()
            check(len(starts) == 2, f"the companion was not started once by each: {starts}")
            check(processes_with_parent(second.pid), "the second launch started nothing")

            send_close_request(window)
            check(second.wait(timeout=30) == 0, "the second launch did not end with status 0")
            wait_until(lambda: not backend_accepts(), 10, "the second companion to stop")
    finally:
        end_all([second] if second else [])
        bus.stop()
        end_leftovers()


def check_a_launch_hands_over_to(window, launcher, layout, environment, name):
    """A launch `name` beside the first, whose `window` shows the companion,
    ends with status 0 and leaves that window the only one, on the one
    companion."""
    second = launch(launcher, layout, environment, name)
    try:
        try:
            status = second.wait(timeout=HAND_OVER_LIMIT + 3)
        except subprocess.TimeoutExpired:
            check(False, f"{name}: the second launch still runs")
        check(status == 0, f"{name}: the second launch ended with status {status}")
        only_one(window)
        check(len(layout.starts()) == 1, f"{name}: the companion started {layout.starts()}")
    finally:
        end_all([second])


def check_a_second_launch_hands_over(layout, launcher, environment, name, what, map_limit):
    """A first launch shows the companion; a second one has it present its
    window and ends with status 0; one window, one service, and neither
    writes a word."""
    processes = []
    try:
        first = launch(launcher, layout, environment, f"{name}-1")
        processes.append(first)
        window = wait_until(lambda: (visible_windows_of(first.pid) or [None])[0], map_limit,
                            "the first window")
        image = shown(window, f"the companion {what}")
        image.save_png(artifact_path(f"{name}.png"))
        check_a_launch_hands_over_to(window, launcher, layout, environment, f"{name}-2")
        send_close_request(window)
        status = first.wait(timeout=30)
        check(status == 0, f"the first launch ended with status {status}")
        wait_until(lambda: not backend_accepts(), 10, "the companion to stop")
        for launch_name in (f"{name}-1", f"{name}-2"):
            text = written_by(launch_name)
            check(not text.strip(), f"{launch_name} wrote {text!r}")
    finally:
        end_all(processes)


def without_a_session_bus_a_second_launch_still_hands_over_to_the_first(program, _):
    """No session bus at all: the user's own lock stands for it."""
    layout, launcher = place(program)
    check(not os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], "bus")),
          "the session's runtime folder holds a bus")
    try:
        check_a_second_launch_hands_over(layout, launcher, launcher_environment(layout, None),
                                         "sans-bus", "without a session bus", 60)
    finally:
        end_leftovers()
        layout.remove()


def the_session_bus_ending_after_the_start_leaves_the_window_open(program, _):
    """The window outlives its session bus, and closing it still ends the
    launcher with status 0 and stops the companion it started."""
    layout, launcher = place(program)
    bus = Bus()
    try:
        environment = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
        with Run(launcher, layout, "bus-arrete", environment, keep={bus.process.pid}) as run:
            run.wait_for_state("service", 60)
            bus.process.kill()
            bus.process.wait(timeout=10)
            time.sleep(3)
            check(run.process.poll() is None,
                  f"the launcher ended with {run.process.returncode} once its bus had gone")
            image = shown(run.window, "the companion once the bus has gone", timeout=5)
            image.save_png(artifact_path("bus-arrete.png"))
            run.close()
            wait_until(lambda: not backend_accepts(), 10, "the companion to stop")
            run.check_nothing_left()
    finally:
        bus.stop()
        end_leftovers()


def silent_bus_environment(layout, bus):
    """The user's session as a stuck bus leaves it: the bus's address, and the
    accessibility bridge left on, which would look for the bus too."""
    return launcher_environment(layout, bus.address, leave_out=("NO_AT_BRIDGE",))


def a_session_bus_that_never_answers_leaves_the_window_to_open_within_seconds(program, _):
    """The start waits for a silent bus about a second, then opens its window
    without one, whether the bus is silent from the first byte or only once
    it has authenticated the launcher; the companion it starts still gets
    the user's bus and accessibility settings, and closing the window stops
    it."""
    for greets, name in ((False, "bus-muet"), (True, "bus-muet-apres-accueil")):
        layout, launcher = place(program)
        bus = SilentBus(greets)
        processes = []
        try:
            started = time.monotonic()
            first = launch(launcher, layout, silent_bus_environment(layout, bus), name)
            processes.append(first)
            window = wait_for_window(first, SILENT_BUS_MAP_LIMIT)
            print(f"{name}: window mapped {time.monotonic() - started:.3f} s after the launch")
            check(bus.connections > 0, f"{name}: the launcher never tried the session bus")
            image = shown(window, f"the companion on a silent session bus ({name})")
            image.save_png(artifact_path(f"{name}.png"))
            starts = layout.starts()
            check(len(starts) == 1, f"{name}: the companion started {starts}")
            inherited = environment_of(starts[0].pid)
            check(f"DBUS_SESSION_BUS_ADDRESS={bus.address}" in inherited,
                  f"{name}: the companion did not get the user's session bus: "
                  f"{[entry for entry in inherited if entry.startswith('DBUS_')]}")
            check(not [entry for entry in inherited if entry.startswith("NO_AT_BRIDGE=")],
                  f"{name}: the companion got the launcher's own NO_AT_BRIDGE")
            send_close_request(window)
            check_ended_in_silence(name, first.wait(timeout=30))
        finally:
            end_all(processes)
            bus.stop()
            end_leftovers()
            layout.remove()


# A launch whose bus stops at one of these moments after it began still
# shows its window within this; and its close ends it within the other.
STOPPED_BUS_MOMENTS_MS = (30, 45, 55, 65, 90, 150)
STOPPED_BUS_MAP_LIMIT = 3.0
PROMPT_CLOSE_LIMIT = 5.0


def a_session_bus_that_stops_during_the_start_holds_the_window_a_moment_at_most(program, _):
    """The bus daemon stopped (as a stuck daemon is) a few tens of
    milliseconds into the start, after the launcher has found it answering:
    whichever call it then waits on, the window shows within seconds, and
    closing it ends the launch at once."""
    for moment in STOPPED_BUS_MOMENTS_MS:
        layout, launcher = place(program)
        bus = Bus()
        name = f"bus-arrete-a-{moment}-ms"
        processes = []
        try:
            environment = silent_bus_environment(layout, bus)
            started = time.monotonic()
            first = launch(launcher, layout, environment, name)
            processes.append(first)
            time.sleep(max(0.0, moment / 1000 - (time.monotonic() - started)))
            bus.process.send_signal(signal.SIGSTOP)
            window = wait_for_window(first, STOPPED_BUS_MAP_LIMIT)
            mapped = time.monotonic() - started
            print(f"{name}: window mapped {mapped:.3f} s after the launch")
            check(mapped <= STOPPED_BUS_MAP_LIMIT,
                  f"{name}: the window mapped {mapped:.3f} s after the launch")
            shown(window, f"the companion ({name})")
            closing = time.monotonic()
            send_close_request(window)
            try:
                status = first.wait(timeout=PROMPT_CLOSE_LIMIT)
            except subprocess.TimeoutExpired:
                check(False, f"{name}: the launch still runs {PROMPT_CLOSE_LIMIT} s after the close")
            print(f"{name}: ended {time.monotonic() - closing:.3f} s after the close")
            check_ended_in_silence(name, status)
        finally:
            end_all(processes)
            if bus.process.poll() is None:
                bus.process.send_signal(signal.SIGCONT)
            bus.stop()
            end_leftovers()
            layout.remove()


def on_a_session_bus_that_never_answers_a_second_launch_still_hands_over_to_the_first(program, _):
    layout, launcher = place(program)
    bus = SilentBus()
    try:
        check_a_second_launch_hands_over(layout, launcher, silent_bus_environment(layout, bus),
                                         "bus-muet", "on a silent session bus",
                                         SILENT_BUS_MAP_LIMIT)
    finally:
        bus.stop()
        end_leftovers()
        layout.remove()


def another_account_on_the_old_lock_name_neither_stops_a_launch_nor_makes_a_second_window(
        program, _):
    """Without a session bus, another account listening under the name of
    the abstract socket an earlier lock was, with a full queue, changes
    nothing: the lock lies in the user's own folder."""
    layout, launcher = place(program)
    name = f"{IDENTIFIER}.instance.{os.getuid()}"
    squatter = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                 sys.executable, "-c", SQUATTER, name],
                                stdout=subprocess.PIPE, text=True)
    try:
        check(squatter.stdout.readline().strip() == "prêt", "the other account's program failed")
        check_a_second_launch_hands_over(layout, launcher, launcher_environment(layout, None),
                                         "nom-pris", "beside the other account's name", 3)
    finally:
        end_all([squatter])
        end_leftovers()
        layout.remove()


def the_lock_lies_in_a_folder_of_the_users_own_whatever_the_runtime_folder_is(program, _):
    """A runtime folder that is unset, another account's or open to others is
    never used: the lock lies in a folder made for it in the user's cache,
    and one instance still runs."""
    runtime = os.environ["XDG_RUNTIME_DIR"]
    fallback = os.path.join(os.environ["XDG_CACHE_HOME"], f"{IDENTIFIER}.runtime")
    others = tempfile.mkdtemp(prefix="bramil-execution-d-un-autre-")
    os.chown(others, 65534, 65534)
    os.chmod(others, 0o700)
    shared = tempfile.mkdtemp(prefix="bramil-execution-ouverte-")
    os.chmod(shared, 0o1777)
    try:
        for name, folder, lock_folder in (("execution-propre", runtime, runtime),
                                          ("execution-absente", None, fallback),
                                          ("execution-d-un-autre", others, fallback),
                                          ("execution-ouverte", shared, fallback)):
            layout, launcher = place(program)
            shutil.rmtree(fallback, ignore_errors=True)
            environment = launcher_environment(layout, None, leave_out=("XDG_RUNTIME_DIR",))
            if folder is not None:
                environment["XDG_RUNTIME_DIR"] = folder
            try:
                check_a_second_launch_hands_over(layout, launcher, environment, name,
                                                 f"({name})", 60)
                lock = os.path.join(lock_folder, f"{IDENTIFIER}.instance.lock")
                check(os.path.exists(lock), f"{name}: no lock in {lock_folder}")
                for unused in {runtime, others, shared, fallback} - {lock_folder}:
                    check(not os.path.exists(os.path.join(unused, f"{IDENTIFIER}.instance.lock")),
                          f"{name}: a lock was made in {unused}")
                if lock_folder == fallback:
                    mode = os.stat(fallback).st_mode & 0o777
                    check(mode == 0o700, f"{name}: the lock's folder has mode {mode:o}")
            finally:
                end_leftovers()
                layout.remove()
                for made in (runtime, others, shared):
                    for suffix in (".instance", ".instance.lock"):
                        path = os.path.join(made, IDENTIFIER + suffix)
                        if os.path.exists(path):
                            os.unlink(path)
    finally:
        shutil.rmtree(others, ignore_errors=True)
        shutil.rmtree(shared, ignore_errors=True)


def once_the_session_bus_is_killed_or_stopped_a_second_launch_still_presents_the_first(program, _):
    for how, name in ((signal.SIGKILL, "bus-tue"), (signal.SIGSTOP, "bus-arrete")):
        layout, launcher = place(program)
        bus = Bus()
        try:
            environment = launcher_environment(layout, bus.address)
            first = launch(launcher, layout, environment, f"{name}-1")
            try:
                window = wait_for_window(first, 30)
                shown(window, f"the companion before the bus goes ({name})")
                bus.process.send_signal(how)
                check_a_launch_hands_over_to(window, launcher, layout, environment, f"{name}-2")
                send_close_request(window)
                check(first.wait(timeout=30) == 0, f"{name}: the first launch failed")
            finally:
                end_all([first])
        finally:
            if bus.process.poll() is None:
                bus.process.send_signal(signal.SIGCONT)
            bus.stop()
            end_leftovers()
            layout.remove()


def launches_racing_for_the_name_leave_one_window_and_write_nothing(program, _):
    """Two launches at once, again and again: one opens the window, the other
    hands over to it and ends with status 0, and neither writes a word on
    its standard error, which is the fatal report's alone."""
    layout, launcher = place(program)
    bus = Bus()
    environment = launcher_environment(layout, bus.address)
    processes = []
    try:
        for round_ in range(10):
            pair = [launch(launcher, layout, environment, f"course-{round_}-{side}")
                    for side in (0, 1)]
            processes.extend(pair)
            ended = wait_until(lambda: [p for p in pair if p.poll() is not None], 30,
                               "one of the two launches to hand over and end")
            check(len(ended) == 1, f"round {round_}: both launches ended")
            check(ended[0].returncode == 0,
                  f"round {round_}: the launch that handed over ended with {ended[0].returncode}")
            first = next(p for p in pair if p is not ended[0])
            window = wait_until(lambda: (visible_windows_of(first.pid) or [None])[0], 60,
                                "the window of the launch that kept the name")
            shown(window, "the companion")
            send_close_request(window)
            check(first.wait(timeout=30) == 0, f"round {round_}: the window's launch failed")
            wait_until(lambda: not backend_accepts(), 10, "the companion to stop")
            for side in (0, 1):
                text = written_by(f"course-{round_}-{side}")
                check(not text.strip(), f"round {round_}: a launch wrote {text!r}")
    finally:
        end_all(processes)
        bus.stop()
        end_leftovers()
        layout.remove()


CASES = {case.__name__: case for case in (
    another_account_on_the_old_lock_name_neither_stops_a_launch_nor_makes_a_second_window,
    the_lock_lies_in_a_folder_of_the_users_own_whatever_the_runtime_folder_is,
    once_the_session_bus_is_killed_or_stopped_a_second_launch_still_presents_the_first,
    a_session_bus_that_stops_during_the_start_holds_the_window_a_moment_at_most,
    a_session_bus_that_never_answers_leaves_the_window_to_open_within_seconds,
    on_a_session_bus_that_never_answers_a_second_launch_still_hands_over_to_the_first,
    launches_racing_for_the_name_leave_one_window_and_write_nothing,
    the_session_bus_ending_after_the_start_leaves_the_window_open,
    a_second_launch_brings_the_first_window_forward_and_ends_with_status_0,
    a_second_launch_while_the_first_ends_waits_for_it_and_opens_its_own_window,
    without_a_session_bus_a_second_launch_still_hands_over_to_the_first,
)}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
