"""Runs the benchmark: schedules every run, each in a network namespace of its
own, in shuffled interleaved rounds after a warm-up round, then summarises the
figures as median and range, prints the table and writes the results.

Called by run.sh, which installs and builds what it needs; see README.md."""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from figures import (BEFORE, BEFORE_FIGURES, COLD_TOOLS, LABELS, TOOLS, WAIT_S, WAYLAND_TOOLS,
                     summarise, values)
from machine import load_average, load_now, machine_context, sizes
from report import (before_after_table, goals, headline_table, markdown_table, size_lines,
                    table_rows, write_results)

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
URL = "http://127.0.0.1:8765/"
# A network and a mount namespace of its own for every run (the mount one
# lets the runner mount the kernel's tracing file system for itself alone);
# without root, inside a user namespace that maps the caller to root.
NAMESPACE = (["unshare", "--net", "--mount", "--"] if os.geteuid() == 0
             else ["unshare", "--user", "--map-root-user", "--net", "--mount", "--"])
DROP_CACHES = "/proc/sys/vm/drop_caches"
SETTLE_MS = 2000
# The yardstick drawn the way the launcher's GTK host draws without a GPU: the
# host sets these for itself there, and the bare program's --no-acceleration
# sets the view's hardware acceleration policy to "never".
UNACCELERATED = {"GDK_GL": "disable", "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
HANDOVER_DELAY_MS = (1000, 4000)
# What one run of each figure takes on the machine of bench/results, in
# seconds, for the estimate printed before the runs begin.
TYPICAL_S = {"page": 3.7, "request": 1.4, "handover": 3.4, "road": 1.6, "wait": WAIT_S + 4,
             "service": 0.6, "cold": 6.0, "wayland": 4.0, "wayland_wait": WAIT_S + 5,
             "wayland_gl_wait": WAIT_S + 7}
# The figures run in every round, and those of the waits' rounds alone.
SHORT_FIGURES = ("page", "request", "handover", "road", "service", "cold", "wayland")
WAIT_FIGURES = ("wait", "wayland_wait", "wayland_gl_wait")
# Without a watcher under weston, the wait is read from this instant on:
# about ten times the page's painting under Wayland here.
UNWATCHED_PAINT_MS = 5000


def arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--launcher", help="the launcher binary; without it its rows are n/a")
    parser.add_argument("--launcher-before",
                        help="an earlier build of the launcher, run beside it in the figures of "
                             "its start, for the before and after table")
    parser.add_argument("--launcher-before-label", default=LABELS[BEFORE],
                        help="what the earlier build is called in the results, e.g. its revision")
    parser.add_argument("--windows-exe", help="the Windows build of the launcher, for its size")
    parser.add_argument("--deb", help="the launcher's .deb, for its installed size")
    parser.add_argument("--tools", required=True, help="build directory of bench/CMakeLists.txt")
    parser.add_argument("--runs", type=int, default=30, help="counted runs per figure and tool")
    parser.add_argument("--wait-runs", type=int, default=3, help="counted runs of the 60 s wait")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--work", default=os.path.join(HERE, "work"))
    parser.add_argument("--report-only", action="store_true",
                        help="rewrite the results from the data their last run saved in --work")
    options = parser.parse_args()
    for name in ("launcher", "launcher_before", "windows_exe", "deb", "tools", "results", "work"):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    return options


class Suite:
    def __init__(self, options):
        self.options = options
        self.content = os.path.join(ROOT, "lanceur", "chargement")
        self.page_path = os.path.join(self.content, "index.html")
        self.paint_watch = os.path.join(options.tools, "paint_watch")
        self.wayland_watch = os.path.join(options.tools, "wayland_watch")
        # The Wayland figures need the watcher, which builds only where the
        # screen copy protocol is found, a compositor, and root to run the
        # compositor as a user of its own.
        root = os.geteuid() == 0
        self.wayland = (root and os.path.exists(self.wayland_watch)
                        and shutil.which("sway") is not None)
        self.weston = root and shutil.which("weston") is not None
        # The cold figure drops the page cache before each of its runs, which
        # needs root.
        self.cold = os.access(DROP_CACHES, os.W_OK)
        self.bare = os.path.join(options.tools, "bare_webview")
        self.install = tempfile.mkdtemp(prefix="bramil-bench-install-")
        self.launcher = self.road_launcher = None
        self.launcher_before = self.road_launcher_before = None
        if options.launcher and os.path.exists(options.launcher):
            self.launcher, self.road_launcher = self.lay_out_launcher(options.launcher, "after")
        if options.launcher_before and os.path.exists(options.launcher_before):
            self.launcher_before, self.road_launcher_before = self.lay_out_launcher(
                options.launcher_before, "before")
        self.log = os.path.join(options.work, "runs.log")
        self.shots = os.path.join(options.work, "shots")
        os.makedirs(self.shots, exist_ok=True)

    def lay_out_launcher(self, binary, build):
        """The plain and the road copy of one build of the launcher."""
        # Installed copies: one with no app/server.py in its directory or any
        # of its ancestors, one beside app/server.py for the whole road.
        place = os.path.join(self.install, build)
        plain = os.path.join(place, "plain", "bramil")
        road = os.path.join(place, "road", "bramil")
        for copy in (plain, road):
            os.makedirs(os.path.dirname(copy))
            shutil.copy2(binary, copy)
        os.makedirs(os.path.join(place, "road", "app"))
        shutil.copy2(os.path.join(HERE, "standin.py"), os.path.join(place, "road", "app", "server.py"))
        directory = os.path.dirname(plain)
        for _ in range(6):
            if os.path.exists(os.path.join(directory, "app", "server.py")):
                sys.exit(f"{directory}/app/server.py would be found by the plain copy")
            directory = os.path.dirname(directory)
        return plain, road

    def chromium(self, url):
        command = [
            "chromium",
            f"--app={url}",
            "--user-data-dir={home}/chromium-profile",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-gpu",
            "--window-size=1100,820",
        ]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        return command

    def command(self, tool, figure):
        page = figure in ("page", "wait", "cold", "wayland", "wayland_wait", "wayland_gl_wait")
        if tool == "service":
            return [PYTHON, os.path.join(HERE, "standin.py")]
        if tool == "launcher":
            return [self.road_launcher if figure == "road" else self.launcher]
        if tool == BEFORE:
            return [self.road_launcher_before if figure == "road" else self.launcher_before]
        if tool == "chromium":
            return self.chromium("file://" + self.page_path if page else URL)
        if tool == "pywebview":
            # This version of pywebview takes a local page as a path: it
            # mangles a file:// URL into its directory.
            return [PYTHON, os.path.join(HERE, "tools", "pywebview_window.py"),
                    self.page_path if page else URL]
        bare = [self.bare] + (["--no-acceleration"] if tool == "bare_unaccelerated" else [])
        return bare + (["--content", self.content] if page else ["--url", URL])

    def pairs(self, figures):
        tools = {
            "page": TOOLS,
            "request": TOOLS,
            "wait": TOOLS,
            "handover": ("launcher",),
            "road": ("launcher",),
            "service": ("service",),
            "cold": COLD_TOOLS if self.cold else (),
            "wayland": WAYLAND_TOOLS if self.wayland else (),
            "wayland_wait": WAYLAND_TOOLS if self.wayland else (),
            "wayland_gl_wait": ("launcher",) if self.weston else (),
        }
        found = []
        for figure in figures:
            found += [(figure, tool) for tool in tools[figure]
                      if self.launcher or tool != "launcher"]
            if self.launcher_before and figure in BEFORE_FIGURES and tools[figure]:
                found.append((figure, BEFORE))
        return found

    def run(self, figure, tool, rng, shot=None):
        mode = "page" if figure in ("wait", "cold") or figure.startswith("wayland") else figure
        plan = {
            "tool": tool,
            "mode": mode,
            "command": self.command(tool, figure),
            "python": PYTHON,
            "standin": os.path.join(HERE, "standin.py"),
            "paint_watch": self.paint_watch,
            "wayland_watch": self.wayland_watch,
            "log": self.log,
            "settle_ms": SETTLE_MS,
            "timeout_s": 40,
        }
        if tool == "bare_unaccelerated":
            plan["env"] = UNACCELERATED
        if figure in WAIT_FIGURES:
            plan["wait_s"] = WAIT_S
        if figure.startswith("wayland"):
            plan["display"] = "weston-gl" if figure == "wayland_gl_wait" else "wayland"
            plan["unwatched_paint_ms"] = UNWATCHED_PAINT_MS
        if figure == "handover":
            plan["delay_ms"] = rng.randint(*HANDOVER_DELAY_MS)
        if shot:
            plan["shot"] = shot
        with open(self.log, "a", encoding="utf-8") as log:
            log.write(f"\n=== {figure} {tool} {time.strftime('%H:%M:%S')}\n")
        runner = [PYTHON, os.path.join(HERE, "runner.py"), json.dumps(plan)]
        if figure == "cold":
            drop_page_cache()
        load = load_now()
        began = time.monotonic()
        # unshare execs the runner, so the child is the runner itself: a
        # runner past its time is asked to stop, so that it ends what it
        # started, and only then killed.
        child = subprocess.Popen([*NAMESPACE, *runner], stdout=subprocess.PIPE, text=True)
        try:
            output, _ = child.communicate(timeout=WAIT_S + 90 if figure in WAIT_FIGURES else 90)
        except subprocess.TimeoutExpired:
            child.terminate()
            try:
                output, _ = child.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                child.kill()
                output, _ = child.communicate()
        try:
            result = json.loads(output.strip().splitlines()[-1])
        except (json.JSONDecodeError, IndexError) as error:
            result = {"tool": tool, "mode": mode, "error": f"runner: {error!r}"}
        result["figure"] = figure
        result["wall_s"] = round(time.monotonic() - began, 2)
        result["load"] = load
        if "delay_ms" in plan:
            result["delay_ms"] = plan["delay_ms"]
        return result


def drop_page_cache():
    """Every clean page of the page cache goes, the libraries and programs of
    the tools among them, as after a reboot; other work on the machine only
    reads its files again."""
    os.sync()
    with open(DROP_CACHES, "w", encoding="ascii") as caches:
        caches.write("3")


def run_all(options, suite):
    seed = options.seed if options.seed is not None else random.SystemRandom().randrange(1 << 30)
    rng = random.Random(seed)
    short = SHORT_FIGURES
    rounds = [suite.pairs(short)]

    def spread(count):
        return {int(i * options.runs / count) for i in range(count)} if count else set()

    wait_rounds = spread(options.wait_runs)
    for index in range(options.runs):
        rounds.append(suite.pairs(short + (WAIT_FIGURES if index in wait_rounds else ())))
    results = []
    total = sum(len(r) for r in rounds)
    estimate = sum(TYPICAL_S[figure] for pairs in rounds for figure, _ in pairs)
    print(f"{total} runs in {len(rounds)} rounds, about {estimate / 60:.0f} min", flush=True)
    done = 0
    for number, pairs in enumerate(rounds):
        rng.shuffle(pairs)
        for figure, tool in pairs:
            done += 1
            last_round = number == len(rounds) - 1
            shot = (os.path.join(suite.shots, f"{figure}-{tool}.ppm")
                    if figure in ("page", "request", "wayland") and last_round else None)
            result = suite.run(figure, tool, rng, shot)
            result["round"] = number
            result["warm_up"] = number == 0
            results.append(result)
            shown = ", ".join(f"{k}={v:.1f}" for k, v in values(result).items())
            print(f"[{done}/{total}] {result['wall_s']:5.1f} s round {number}{' (warm-up)' if number == 0 else ''} "
                  f"{figure:8} {tool:9} {result.get('error') or shown}", flush=True)
    return seed, results


def main():
    options = arguments()
    os.makedirs(options.work, exist_ok=True)
    suite = Suite(options)
    # Named after the results folder, so that a trial into another folder
    # never replaces the data that the committed results came from.
    saved = os.path.join(options.work, os.path.basename(options.results.rstrip("/")) + ".json")
    if options.report_only:
        with open(saved, encoding="utf-8") as previous:
            data = json.load(previous)
        seed, context, results = data["seed"], data["context"], data["results"]
        size_rows = [tuple(row) for row in data["sizes"]]
        options.runs, options.wait_runs = data["runs"], data["wait_runs"]
        shutil.rmtree(suite.install, ignore_errors=True)
    else:
        context = machine_context()
        context["page_cache_dropped"] = suite.cold
        context["wayland_run"] = suite.wayland
        context["weston_run"] = suite.weston
        context["launcher_before_label"] = (options.launcher_before_label
                                            if suite.launcher_before else None)
        started = time.monotonic()
        try:
            seed, results = run_all(options, suite)
        finally:
            shutil.rmtree(suite.install, ignore_errors=True)
        context["load_after"] = load_average()
        size_rows = sizes(options, suite)
        minutes, seconds = divmod(int(time.monotonic() - started), 60)
        context["duration"] = f"{minutes} min {seconds} s"
        with open(saved, "w", encoding="utf-8") as out:
            json.dump({"seed": seed, "context": context, "results": results, "sizes": size_rows,
                       "runs": options.runs, "wait_runs": options.wait_runs}, out)
    if context.get("launcher_before_label"):
        LABELS[BEFORE] = context["launcher_before_label"]
    summary = summarise(results, seed)
    print()
    print(f"{context['date']}  nproc {context['nproc']}  "
          f"CPUs allowed {context.get('cpus_allowed', 'n/a')}  seed {seed}  {context['duration']}")
    print("\n".join(headline_table(summary)))
    print()
    print("\n".join(markdown_table(table_rows(summary))))
    print()
    if context.get("launcher_before_label"):
        print("\n".join(before_after_table(summary, seed, context)))
        print()
    print("\n".join(size_lines(size_rows)))
    print()
    print("\n".join(goals(summary, size_rows, seed)))
    write_results(options, suite, seed, results, summary, size_rows, context)
    print(f"\nWritten: {options.results}/latest.md, latest.csv, latest-runs.csv, latest.png")


if __name__ == "__main__":
    main()
