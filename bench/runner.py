"""One measured run, inside a network namespace of its own (see isolated()).

It gives the program under measurement a fresh HOME and XDG directories and
an X server of its own, starts it, watches it from outside, and prints one
JSON object. Every instant is CLOCK_MONOTONIC in ns, the clock that the paint
watcher and the stand-in read too; the figures are differences of them.

Modes:
  page      nothing listens on 127.0.0.1:8765; the paint watcher reports the
            window's map and the loading page painted; footprint snapshots
            follow at paint + settle and, if asked, wait_s later.
  request   the stand-in listens before the program starts; the stand-in
            records its first "GET /" and the run ends when the paint watcher
            sees the stand-in's own page on screen.
  handover  nothing listens at the start; the stand-in is started delay_ms
            after the program; the run ends at its first "GET /".
  road      the program starts the stand-in itself (a launcher in a layout
            with app/server.py); the run ends at its first "GET /".
  service   the program is the stand-in itself; the run ends once it listens.

In road and service runs every exec of the run's processes is traced where
the kernel's tracing file system can be mounted (in the run's own mount
namespace), so that the interpreter's exec is known to the microsecond.
With "display": "wayland" the program runs under a headless Wayland
compositor (sway, pixman renderer) instead of Xvfb, watched by
wayland_watch; with "weston-gl", under weston's GL renderer, unwatched: its
footprint is read from "unwatched_paint_ms" after the start.
"""

import array
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
CLEAN_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
SCREEN = "1280x960x24"
TRACING = "/sys/kernel/tracing"
# The compositor refuses to run as root; it runs as this user, and the
# programs under measurement, as root, connect to its socket.
COMPOSITOR_USER = "nobody"
# The same output as Xvfb's screen; windows float at the size they ask for,
# as they do on the bare X server, and have no border.
SWAY_CONFIG = """output HEADLESS-1 mode 1280x960 position 0 0
xwayland disable
default_border none
default_floating_border none
for_window [title=".*"] floating enable
"""


def now_ns():
    return time.monotonic_ns()


def sleep_until(instant_ns):
    remaining = instant_ns - now_ns()
    if remaining > 0:
        time.sleep(remaining / 1e9)


def read_record(path):
    try:
        with open(path, encoding="ascii") as record:
            return json.load(record)
    except (FileNotFoundError, json.JSONDecodeError):
        return {}


def await_record(path, key, deadline_ns):
    while now_ns() < deadline_ns:
        record = read_record(path)
        if key in record:
            return record
        time.sleep(0.005)
    return read_record(path)


def parent_map():
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = int(fields[1])
    return parents


def tree(excluded):
    """Our descendants without the helpers and theirs. As a child subreaper
    this process inherits whatever the measured program orphans, so a
    daemonised engine process still counts as the program's."""
    parents = parent_map()
    children = {}
    for pid, parent in parents.items():
        children.setdefault(parent, []).append(pid)
    found, pending = [], list(children.get(os.getpid(), []))
    while pending:
        pid = pending.pop()
        if pid in excluded:
            continue
        found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def process_footprint(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            text = stat.read()
        with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as rollup:
            lines = rollup.read().splitlines()
    except OSError:
        return None
    comm = text[text.index("(") + 1 : text.rindex(")")]
    fields = text.rsplit(")", 1)[1].split()
    # utime, stime, cutime, cstime: fields 14 to 17 of stat, counted from 1.
    ticks = sum(int(value) for value in fields[11:15])
    sizes = {}
    for line in lines[1:]:
        parts = line.split()
        if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:"):
            sizes[parts[0][:-1].lower()] = int(parts[1])
    return {"pid": pid, "comm": comm, "cpu_ticks": ticks, **sizes}


PAGE_PRESENT = 1 << 63
FRAME_MASK = (1 << 55) - 1


def resident_pages(pid):
    """What the process has resident, as (kB mapped by it alone, the set of
    physical page frames of the mappings that share pages). Only shared
    mappings need their frames read from /proc/PID/pagemap; a private one
    can be many GiB of reserved address space with a few pages resident.
    None when the frame numbers are hidden (they need CAP_SYS_ADMIN)."""
    mappings, private_kb, current = [], 0, None
    try:
        with open(f"/proc/{pid}/smaps", encoding="ascii", errors="replace") as smaps:
            for line in smaps:
                head = line.split(None, 1)[0]
                if "-" in head and not head.endswith(":"):
                    start, end = (int(part, 16) for part in head.split("-"))
                    current = {"start": start, "end": end, "Rss:": 0, "Shared_Clean:": 0,
                               "Shared_Dirty:": 0}
                    mappings.append(current)
                elif current is not None and head in current:
                    current[head] = int(line.split()[1])
        frames = set()
        page = os.sysconf("SC_PAGE_SIZE")
        with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for mapping in mappings:
                if not mapping["Rss:"]:
                    continue
                if not mapping["Shared_Clean:"] and not mapping["Shared_Dirty:"]:
                    private_kb += mapping["Rss:"]
                    continue
                pagemap.seek(mapping["start"] // page * 8)
                entries = array.array("Q", pagemap.read((mapping["end"] - mapping["start"]) // page * 8))
                frames.update(entry & FRAME_MASK for entry in entries if entry & PAGE_PRESENT)
    except OSError:
        return None
    if frames and max(frames) == 0:
        return None
    return private_kb, frames


def snapshot(excluded):
    pids = tree(excluded)
    processes = [p for p in (process_footprint(pid) for pid in pids) if p]
    # Pages that the tree holds, each counted once however many of its
    # processes map it, and whoever else maps it: unlike PSS, this does not
    # fall when unrelated programs on the machine map the same libraries.
    at = now_ns()
    distinct_kb, frames = 0, set()
    for pid in pids:
        pages = resident_pages(pid)
        if pages is None:
            distinct_kb = None
            break
        distinct_kb += pages[0]
        frames |= pages[1]
    if distinct_kb is not None:
        distinct_kb += len(frames) * os.sysconf("SC_PAGE_SIZE") // 1024
    return {
        "at_ns": at,
        "pss_kb": sum(p.get("pss", 0) for p in processes),
        "rss_kb": sum(p.get("rss", 0) for p in processes),
        "distinct_kb": distinct_kb,
        "cpu_ticks": sum(p["cpu_ticks"] for p in processes),
        "processes": sorted(p["comm"] for p in processes),
    }


def end_tree(excluded):
    for _ in range(50):
        pids = tree(excluded)
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.02)
        reap()


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def start_announcing(command, log, helpers, what, environment=None):
    """Starts a helper that writes one line to the descriptor its command
    line names ({fd}) once it is ready, and returns that line."""
    read_end, write_end = os.pipe()
    helper = subprocess.Popen(
        [argument.replace("{fd}", str(write_end)) for argument in command],
        pass_fds=(write_end,),
        env=environment,
        stdout=log,
        stderr=log,
    )
    helpers.append(helper)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        line = announced.readline().strip()
    if not line:
        raise RuntimeError(f"{what} did not start")
    return line


def start_x_server(log, helpers):
    return ":" + start_announcing(
        ["Xvfb", "-displayfd", "{fd}", "-screen", "0", SCREEN, "-nolisten", "tcp"],
        log, helpers, "Xvfb")


def start_compositor(kind, scratch, log, helpers):
    """A headless Wayland compositor, drawing as a desktop without a GPU
    does: sway with its pixman renderer, or weston with its GL renderer on
    Mesa's software driver ("weston-gl"), which has no screen copy for a
    watcher. Returns the path of its socket once it accepts clients."""
    import pwd

    user = pwd.getpwnam(COMPOSITOR_USER)
    # The compositor's user passes through the run's folder to its own.
    os.chmod(scratch, 0o711)
    runtime = os.path.join(scratch, "compositor")
    os.makedirs(runtime, mode=0o700)
    os.chown(runtime, user.pw_uid, user.pw_gid)
    config = os.path.join(scratch, "sway.conf")
    with open(config, "w", encoding="ascii") as out:
        out.write(SWAY_CONFIG)
    environment = {"PATH": CLEAN_PATH, "HOME": runtime, "XDG_RUNTIME_DIR": runtime,
                   "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
                   "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_HEADLESS_OUTPUTS": "1"}
    command = ["sway", "-c", config]
    if kind == "weston-gl":
        command = ["weston", "--backend=headless-backend.so", "--use-gl", "--width=1280",
                   "--height=960", "--socket=wayland-1", "--idle-time=0"]
        environment["LIBGL_ALWAYS_SOFTWARE"] = "1"
    helpers.append(subprocess.Popen(
        ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
         *command],
        env=environment, stdout=log, stderr=log, stdin=subprocess.DEVNULL))
    socket_path = os.path.join(runtime, "wayland-1")
    deadline = now_ns() + 10 * 1_000_000_000
    while not os.path.exists(socket_path):
        if now_ns() > deadline or helpers[-1].poll() is not None:
            raise RuntimeError("the Wayland compositor did not start")
        time.sleep(0.01)
    return socket_path


class ExecTrace:
    """Every exec on the machine while a run lasts, from a tracing instance of
    its own, stamped on CLOCK_MONOTONIC. None where tracing is not to be had
    (no root, no tracefs)."""

    def __init__(self, instance):
        self.instance = instance

    @classmethod
    def start(cls):
        try:
            if not os.path.exists(os.path.join(TRACING, "instances")):
                # Mounted only in a mount namespace of the run's own (unshare
                # execs the runner, so its parent is the caller), never in
                # the caller's.
                if os.readlink("/proc/self/ns/mnt") == os.readlink(f"/proc/{os.getppid()}/ns/mnt"):
                    return None
                subprocess.run(["mount", "-t", "tracefs", "nodev", TRACING], check=True,
                               capture_output=True)
            instance = os.path.join(TRACING, "instances", f"bramil-bench-{os.getpid()}")
            os.mkdir(instance)
        except (OSError, subprocess.CalledProcessError):
            return None
        trace = cls(instance)
        try:
            trace.write("trace_clock", "mono")
            trace.write("buffer_size_kb", "2048")
            trace.write("events/sched/sched_process_exec/enable", "1")
        except OSError:
            trace.close()
            return None
        return trace

    def write(self, name, value):
        with open(os.path.join(self.instance, name), "w", encoding="ascii") as out:
            out.write(value)

    def execs(self):
        """(pid, file, ns) of every exec recorded."""
        found = []
        with open(os.path.join(self.instance, "trace"), encoding="utf-8",
                  errors="replace") as trace:
            for line in trace:
                if "sched_process_exec:" not in line:
                    continue
                head, fields = line.split("sched_process_exec:", 1)
                instant = head.rstrip().rstrip(":").split()[-1]
                named = dict(part.split("=", 1) for part in fields.split() if "=" in part)
                found.append((int(named.get("pid", -1)), named.get("filename", ""),
                              int(round(float(instant) * 1e9))))
        return found

    def close(self):
        try:
            self.write("events/sched/sched_process_exec/enable", "0")
        except OSError:
            pass
        try:
            os.rmdir(self.instance)
        except OSError:
            pass


def start_session_services(environment, log, helpers):
    """A desktop session has its bus and its accessibility bus running before
    any program starts; without them GTK and the engine would start their own
    and charge them to the program. The bus starts the accessibility services
    on the first requests for them, made here."""
    environment["DBUS_SESSION_BUS_ADDRESS"] = start_announcing(
        ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"],
        log, helpers, "the session bus", environment)
    accessibility = subprocess.run(
        ["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
        env=environment, capture_output=True, text=True, check=False,
    )
    if accessibility.returncode == 0:
        subprocess.run(
            ["dbus-send", f"--bus={accessibility.stdout.strip()}",
             "--dest=org.a11y.atspi.Registry", "--print-reply", "/org/a11y/atspi/registry",
             "org.freedesktop.DBus.Peer.Ping"],
            env=environment, stdout=log, stderr=log, check=False,
        )


def fresh_environment(home, display, record):
    environment = {
        "PATH": CLEAN_PATH,
        "HOME": home,
        "XDG_DATA_HOME": f"{home}/.local/share",
        "XDG_CACHE_HOME": f"{home}/.cache",
        "XDG_CONFIG_HOME": f"{home}/.config",
        "XDG_RUNTIME_DIR": f"{home}/run",
        "LANG": "C.UTF-8",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "BENCH_RECORD": record,
    }
    if display.startswith("/"):
        # A Wayland socket, named by its full path.
        environment.update({"WAYLAND_DISPLAY": display, "GDK_BACKEND": "wayland"})
    else:
        environment.update({"DISPLAY": display, "GDK_BACKEND": "x11"})
    os.makedirs(environment["XDG_RUNTIME_DIR"], mode=0o700)
    return environment


def start_standin(plan, record, environment, log):
    return subprocess.Popen(
        [plan["python"], plan["standin"], record],
        env=environment,
        stdout=log,
        stderr=log,
        stdin=subprocess.DEVNULL,
    )


def measure(plan, scratch, log):
    helpers = []
    try:
        return observe(plan, scratch, log, helpers)
    finally:
        for helper in reversed(helpers):
            helper.kill()
            helper.wait()
        # The session's services, and anything else still below this
        # subreaper, end with the run.
        end_tree(set())
        reap()


def observe(plan, scratch, log, helpers):
    result = {"tool": plan["tool"], "mode": plan["mode"]}
    home = os.path.join(scratch, "home")
    os.makedirs(home)
    record = os.path.join(scratch, "record.json")
    wayland = plan.get("display", "x11") != "x11"
    display = (start_compositor(plan["display"], scratch, log, helpers) if wayland
               else start_x_server(log, helpers))
    environment = fresh_environment(home, display, record)
    environment.update(plan.get("env", {}))
    start_session_services(environment, log, helpers)
    timeout_ns = int(plan.get("timeout_s", 40) * 1e9)

    if plan["mode"] == "request":
        standin = start_standin(plan, record, environment, log)
        helpers.append(standin)
        if "listening_ns" not in await_record(record, "listening_ns", now_ns() + timeout_ns):
            raise RuntimeError("the stand-in did not listen")

    watcher = None
    if plan["mode"] in ("page", "request") and plan.get("display") != "weston-gl":
        look = "loading" if plan["mode"] == "page" else "companion"
        arguments = [plan["wayland_watch"] if wayland else plan["paint_watch"], "--look", look,
                     "--timeout-ms", str(plan.get("paint_timeout_ms", 30000))]
        if plan.get("shot"):
            arguments += ["--shot", plan["shot"]]
        watcher = subprocess.Popen(
            arguments,
            env=environment,
            stdout=subprocess.PIPE,
            stderr=log,
            text=True,
        )
        helpers.append(watcher)
        if watcher.stdout.readline().strip() != "ready":
            raise RuntimeError("the paint watcher did not start")

    # What runs now is the session, not the program: the bus's services
    # become orphans of this subreaper, so they are set aside by pid.
    session = set(tree({helper.pid for helper in helpers}))

    def excluded():
        return session | {helper.pid for helper in helpers}

    command = [argument.replace("{home}", home) for argument in plan["command"]]
    trace = ExecTrace.start() if plan["mode"] in ("road", "service") else None
    result["exec_traced"] = trace is not None
    t0 = now_ns()
    program = subprocess.Popen(
        command,
        env=environment,
        cwd=plan.get("cwd", scratch),
        stdout=log,
        stderr=log,
        stdin=subprocess.DEVNULL,
    )
    result["t0_ns"] = t0
    try:
        if watcher is not None:
            watch(watcher, result)
        if plan["mode"] == "page":
            # Unwatched, the page is taken as painted a fixed time after the
            # start, well after it is seen painted where it is watched.
            unwatched_ms = plan.get("unwatched_paint_ms")
            if watcher is None and unwatched_ms:
                result["unwatched_from_ns"] = t0 + int(unwatched_ms * 1e6)
            start = result.get("paint_ns", result.get("unwatched_from_ns"))
            if start is not None:
                snapshots = []
                first = start + int(plan.get("settle_ms", 2000) * 1e6)
                sleep_until(first)
                snapshots.append(snapshot(excluded()))
                # Every 10 s of the wait, so that a trend shows apart from
                # what happens at its end.
                for elapsed in range(10, int(plan.get("wait_s", 0)) + 1, 10):
                    sleep_until(first + elapsed * 1_000_000_000)
                    snapshots.append(snapshot(excluded()))
                result["snapshots"] = snapshots
            result["exit_code"] = program.poll()
        else:
            if plan["mode"] == "handover":
                sleep_until(t0 + int(plan["delay_ms"] * 1e6))
                helpers.append(start_standin(plan, record, environment, log))
            # In a request run the page was painted after its request, so the
            # record is already written unless the page never came.
            awaited = "listening_ns" if plan["mode"] == "service" else "first_get_ns"
            result["record"] = await_record(record, awaited, t0 + timeout_ns)
            result["exit_code"] = program.poll()
            if trace is not None:
                pid = result["record"].get("pid")
                result["execs"] = [[p, name, ns] for p, name, ns in trace.execs()
                                   if p == pid and ns >= t0]
    finally:
        if trace is not None:
            trace.close()
        if plan.get("stop_signal"):
            # A profiler under the program writes its data only when it is
            # asked to stop, not when it is killed.
            program.send_signal(getattr(signal, plan["stop_signal"]))
            try:
                program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        end_tree(excluded())
    return result


def watch(watcher, result):
    """Reads the paint watcher's reports until the page is painted or the
    watcher gives up."""
    for line in watcher.stdout:
        word, *rest = line.split()
        if word == "map":
            result["map_ns"] = int(rest[0])
            result["map_size"] = rest[1]
        elif word == "colour":
            result["colour_ns"] = int(rest[0])
        elif word == "paint":
            result["paint_ns"] = int(rest[0])
            return
        elif word == "timeout":
            return


class Stopped(Exception):
    pass


def stop(signum, frame):
    raise Stopped(f"stopped by signal {signum}")


def isolated():
    signal.signal(signal.SIGTERM, stop)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def main():
    plan = json.loads(sys.argv[1])
    isolated()
    scratch = tempfile.mkdtemp(prefix="bramil-bench-")
    try:
        with open(plan["log"], "ab") as log:
            try:
                result = measure(plan, scratch, log)
            except (RuntimeError, OSError, Stopped) as error:
                result = {"tool": plan["tool"], "mode": plan["mode"], "error": str(error)}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
