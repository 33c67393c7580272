"""One Bramil at a time: the real launcher launched again while it runs, or
while it ends, on one session bus of the test's own; and launched without
any session bus.
Usage: instance.py <case> <bramil binary> <lingering_end.so>"""

import ctypes
import os
import signal
import subprocess
import sys
import time

from installed import (LAUNCHER_PATH, Layout, Run, backend_accepts, page_state,
                       processes_with_parent)
from screen import (artifact_path, check, grab_window, run_case, send_close_request,
                    visible_windows_of, wait_until)

# A second launch ends within this, its request answered.
HAND_OVER_LIMIT = 2.0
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


def launcher_environment(layout, bus_address):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("PYTHONPATH", "DBUS_SESSION_BUS_ADDRESS")}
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


def without_a_session_bus_a_second_launch_still_hands_over_to_the_first(program, _):
    """No session bus at all: the user's own lock stands for it, and a second
    launch has the first present its window, then ends with status 0."""
    layout, launcher = place(program)
    environment = launcher_environment(layout, None)
    check(not os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], "bus")),
          "the session's runtime folder holds a bus")
    processes = []
    try:
        first = launch(launcher, layout, environment, "sans-bus-1")
        processes.append(first)
        window = wait_until(lambda: (visible_windows_of(first.pid) or [None])[0], 60,
                            "the first window")
        image = shown(window, "the companion without a session bus")
        image.save_png(artifact_path("sans-bus.png"))
        second = launch(launcher, layout, environment, "sans-bus-2")
        processes.append(second)
        try:
            status = second.wait(timeout=HAND_OVER_LIMIT + 3)
        except subprocess.TimeoutExpired:
            check(False, "the second launch still runs without a bus")
        check(status == 0, f"the second launch ended with status {status}")
        only_one(window)
        check(len(layout.starts()) == 1, f"the companion started {layout.starts()}")
        send_close_request(window)
        status = first.wait(timeout=30)
        check(status == 0, f"the first launch ended with status {status}")
        wait_until(lambda: not backend_accepts(), 10, "the companion to stop")
        for name in ("sans-bus-1", "sans-bus-2"):
            with open(artifact_path(f"{name}.stderr.txt"), encoding="utf-8") as written:
                text = "".join(line for line in written
                               if not line.startswith("compagnon d'exemple:"))
            check(not text.strip(), f"{name} wrote {text!r}")
    finally:
        end_all(processes)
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
                with open(artifact_path(f"course-{round_}-{side}.stderr.txt"),
                          encoding="utf-8") as written:
                    # The companion shares the standard error of the launch
                    # that started it, and logs its requests there.
                    text = "".join(line for line in written
                                   if not line.startswith("compagnon d'exemple:"))
                check(not text.strip(), f"round {round_}: a launch wrote {text!r}")
    finally:
        end_all(processes)
        bus.stop()
        end_leftovers()
        layout.remove()


CASES = {case.__name__: case for case in (
    launches_racing_for_the_name_leave_one_window_and_write_nothing,
    the_session_bus_ending_after_the_start_leaves_the_window_open,
    a_second_launch_brings_the_first_window_forward_and_ends_with_status_0,
    a_second_launch_while_the_first_ends_waits_for_it_and_opens_its_own_window,
    without_a_session_bus_a_second_launch_still_hands_over_to_the_first,
)}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
