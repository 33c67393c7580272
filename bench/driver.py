"""Runs the benchmark: schedules every run, each in a network namespace of its
own, in shuffled interleaved rounds after a warm-up round, then summarises the
figures as median and range, prints the table and writes the results.

Called by run.sh, which installs and builds what it needs; see README.md."""

import argparse
import csv
import datetime
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PYTHON = "/usr/bin/python3"
URL = "http://127.0.0.1:8765/"
# The bare program runs twice: with the engine's defaults, and with its
# hardware acceleration policy set to "never", the engine setting that a host
# may choose on a machine without a GPU, so that the launcher can be held
# against a yardstick that draws the same way it does.
TOOLS = ("launcher", "chromium", "pywebview", "bare", "bare_unaccelerated")
ALTERNATIVES = ("chromium", "pywebview")
BARES = ("bare", "bare_unaccelerated")
LABELS = {
    "launcher": "Bramil launcher",
    "chromium": "Chromium --app",
    "pywebview": "python3-webview (GTK)",
    "bare": "bare GTK + WebKitGTK",
    "bare_unaccelerated": "bare, compositing off",
}
WAIT_S = 60
# A network namespace of its own for every run; without root, inside a user
# namespace that maps the caller to root.
NAMESPACE = (["unshare", "--net", "--"] if os.geteuid() == 0
             else ["unshare", "--user", "--map-root-user", "--net", "--"])
SETTLE_MS = 2000
HANDOVER_DELAY_MS = (1000, 4000)


def arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--launcher", help="the launcher binary; without it its rows are n/a")
    parser.add_argument("--windows-exe", help="the Windows build of the launcher, for its size")
    parser.add_argument("--deb", help="the launcher's .deb, for its installed size")
    parser.add_argument("--tools", required=True, help="build directory of bench/CMakeLists.txt")
    parser.add_argument("--runs", type=int, default=10, help="counted runs per figure and tool")
    parser.add_argument("--wait-runs", type=int, default=3, help="counted runs of the 60 s wait")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--results", default=os.path.join(HERE, "results"))
    parser.add_argument("--work", default=os.path.join(HERE, "work"))
    parser.add_argument("--report-only", action="store_true",
                        help="rewrite the results from the data their last run saved in --work")
    options = parser.parse_args()
    for name in ("launcher", "windows_exe", "deb", "tools", "results", "work"):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    return options


class Suite:
    def __init__(self, options):
        self.options = options
        self.content = os.path.join(ROOT, "lanceur", "chargement")
        self.page_path = os.path.join(self.content, "index.html")
        self.paint_watch = os.path.join(options.tools, "paint_watch")
        self.bare = os.path.join(options.tools, "bare_webview")
        self.install = tempfile.mkdtemp(prefix="bramil-bench-install-")
        self.launcher = None
        self.road_launcher = None
        if options.launcher and os.path.exists(options.launcher):
            self.lay_out_launcher(options.launcher)
        self.log = os.path.join(options.work, "runs.log")
        self.shots = os.path.join(options.work, "shots")
        os.makedirs(self.shots, exist_ok=True)

    def lay_out_launcher(self, binary):
        # Installed copies: one with no app/server.py in its directory or any
        # of its ancestors, one beside app/server.py for the whole road.
        plain = os.path.join(self.install, "plain", "bramil")
        road = os.path.join(self.install, "road", "bramil")
        for copy in (plain, road):
            os.makedirs(os.path.dirname(copy))
            shutil.copy2(binary, copy)
        os.makedirs(os.path.join(self.install, "road", "app"))
        shutil.copy2(os.path.join(HERE, "standin.py"), os.path.join(self.install, "road", "app", "server.py"))
        directory = os.path.dirname(plain)
        for _ in range(6):
            if os.path.exists(os.path.join(directory, "app", "server.py")):
                sys.exit(f"{directory}/app/server.py would be found by the plain copy")
            directory = os.path.dirname(directory)
        self.launcher, self.road_launcher = plain, road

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
        page = figure in ("page", "wait")
        if tool == "launcher":
            return [self.road_launcher if figure == "road" else self.launcher]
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
        }
        found = []
        for figure in figures:
            found += [(figure, tool) for tool in tools[figure]
                      if self.launcher or not tool.startswith("launcher")]
        return found

    def run(self, figure, tool, rng, shot=None):
        mode = "page" if figure == "wait" else figure
        plan = {
            "tool": tool,
            "mode": mode,
            "command": self.command(tool, figure),
            "python": PYTHON,
            "standin": os.path.join(HERE, "standin.py"),
            "paint_watch": self.paint_watch,
            "log": self.log,
            "settle_ms": SETTLE_MS,
            "timeout_s": 40,
        }
        if figure == "wait":
            plan["wait_s"] = WAIT_S
        if figure == "handover":
            plan["delay_ms"] = rng.randint(*HANDOVER_DELAY_MS)
        if shot:
            plan["shot"] = shot
        with open(self.log, "a", encoding="utf-8") as log:
            log.write(f"\n=== {figure} {tool} {time.strftime('%H:%M:%S')}\n")
        runner = [PYTHON, os.path.join(HERE, "runner.py"), json.dumps(plan)]
        began = time.monotonic()
        # unshare execs the runner, so the child is the runner itself: a
        # runner past its time is asked to stop, so that it ends what it
        # started, and only then killed.
        child = subprocess.Popen([*NAMESPACE, *runner], stdout=subprocess.PIPE, text=True)
        try:
            output, _ = child.communicate(timeout=WAIT_S + 90 if figure == "wait" else 90)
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
        if "delay_ms" in plan:
            result["delay_ms"] = plan["delay_ms"]
        return result


def milliseconds(later, earlier):
    return (later - earlier) / 1e6


def values(result):
    """The figures of one run, by name; missing ones are left out."""
    figure, found = result["figure"], {}
    if result.get("error"):
        return found
    record = result.get("record", {})
    if figure in ("page", "wait"):
        if "map_ns" in result:
            found["window_mapped_ms"] = milliseconds(result["map_ns"], result["t0_ns"])
        if "paint_ns" not in result:
            return found
        found["page_painted_ms"] = milliseconds(result["paint_ns"], result["t0_ns"])
        loaded = result["snapshots"][0]
        found["pss_loaded_mib"] = loaded["pss_kb"] / 1024
        found["rss_loaded_mib"] = loaded["rss_kb"] / 1024
        if loaded.get("distinct_kb") is not None:
            found["distinct_loaded_mib"] = loaded["distinct_kb"] / 1024
        found["processes"] = len(loaded["processes"])
        if figure == "wait" and len(result["snapshots"]) > 1:
            after = result["snapshots"][-1]
            found["pss_after_wait_mib"] = after["pss_kb"] / 1024
            found["rss_after_wait_mib"] = after["rss_kb"] / 1024
            found["pss_growth_mib"] = (after["pss_kb"] - loaded["pss_kb"]) / 1024
            found["rss_growth_mib"] = (after["rss_kb"] - loaded["rss_kb"]) / 1024
            if after.get("distinct_kb") is not None and loaded.get("distinct_kb") is not None:
                found["distinct_after_wait_mib"] = after["distinct_kb"] / 1024
                found["distinct_growth_mib"] = (after["distinct_kb"] - loaded["distinct_kb"]) / 1024
                before_end = result["snapshots"][-2]
                if before_end.get("distinct_kb") is not None:
                    found["distinct_growth_before_end_mib"] = (
                        before_end["distinct_kb"] - loaded["distinct_kb"]) / 1024
            ticks = os.sysconf("SC_CLK_TCK")
            found["cpu_during_wait_s"] = (after["cpu_ticks"] - loaded["cpu_ticks"]) / ticks
    elif "first_get_ns" in record:
        connected = record.get("first_connection_ns")
        if figure == "request":
            found["first_request_ms"] = milliseconds(record["first_get_ns"], result["t0_ns"])
            if connected:
                found["first_connection_ms"] = milliseconds(connected, result["t0_ns"])
        elif figure == "handover":
            found["handover_ms"] = milliseconds(record["first_get_ns"], record["listening_ns"])
            if connected:
                found["handover_poll_ms"] = milliseconds(connected, record["listening_ns"])
                found["handover_navigation_ms"] = milliseconds(record["first_get_ns"], connected)
        elif figure == "road":
            found["road_cold_ms"] = milliseconds(record["first_get_ns"], result["t0_ns"])
            found["road_interpreter_started_ms"] = milliseconds(record["started_ns"], result["t0_ns"])
            found["road_listening_ms"] = milliseconds(record["listening_ns"], result["t0_ns"])
            if connected:
                found["road_first_connection_ms"] = milliseconds(connected, result["t0_ns"])
    return found


# name, figure the runs come from, title, unit, lower is better
METRICS = [
    ("page_painted_ms", "page", "1. Loading page painted", "ms"),
    ("window_mapped_ms", "page", "1a. Window mapped", "ms"),
    ("first_request_ms", "request", "2. First request, service up", "ms"),
    ("first_connection_ms", "request", "2a. First connection to the service", "ms"),
    ("handover_ms", "handover", "4. Hand-over latency", "ms"),
    ("handover_poll_ms", "handover", "4a. Hand-over: listening to first probe", "ms"),
    ("handover_navigation_ms", "handover", "4b. Hand-over: first probe to GET /", "ms"),
    ("pss_loaded_mib", "page", "5a. PSS of the tree, loaded", "MiB"),
    ("rss_loaded_mib", "page", "5b. RSS of the tree, loaded", "MiB"),
    ("distinct_loaded_mib", "page", "5c. Distinct resident memory of the tree, loaded", "MiB"),
    ("processes", "page", "5d. Processes in the tree", ""),
    ("pss_after_wait_mib", "wait", f"5e. PSS after {WAIT_S} s waiting", "MiB"),
    ("rss_after_wait_mib", "wait", f"5f. RSS after {WAIT_S} s waiting", "MiB"),
    ("distinct_after_wait_mib", "wait", f"5g. Distinct resident memory after {WAIT_S} s", "MiB"),
    ("pss_growth_mib", "wait", f"5h. PSS growth over {WAIT_S} s", "MiB"),
    ("rss_growth_mib", "wait", f"5i. RSS growth over {WAIT_S} s", "MiB"),
    ("distinct_growth_mib", "wait", f"5j. Distinct memory growth over {WAIT_S} s", "MiB"),
    ("distinct_growth_before_end_mib", "wait",
     f"5k. Distinct memory growth over the first {WAIT_S - 10} s", "MiB"),
    ("cpu_during_wait_s", "wait", f"5l. CPU time during the {WAIT_S} s wait", "s"),
    ("road_cold_ms", "road", "6. Whole road cold, to first request", "ms"),
    ("road_interpreter_started_ms", "road", "6a. Road: server.py running", "ms"),
    ("road_listening_ms", "road", "6b. Road: service listening", "ms"),
    ("road_first_connection_ms", "road", "6c. Road: first probe connected", "ms"),
]
# Ratios of differences that cross zero say nothing.
NO_RATIO = {"pss_growth_mib", "rss_growth_mib", "distinct_growth_mib",
            "distinct_growth_before_end_mib", "processes"}


def summarise(results):
    summary = {}
    for name, figure, _, _ in METRICS:
        for tool in TOOLS:
            samples = [values(r)[name] for r in results
                       if r["figure"] == figure and r["tool"] == tool and not r.get("warm_up")
                       and name in values(r)]
            failed = sum(1 for r in results
                         if r["figure"] == figure and r["tool"] == tool and not r.get("warm_up")
                         and name not in values(r))
            if samples or failed:
                summary[(name, tool)] = {
                    "median": statistics.median(samples) if samples else None,
                    "min": min(samples) if samples else None,
                    "max": max(samples) if samples else None,
                    "n": len(samples),
                    "failed": failed,
                    "samples": samples,
                }
    for (name, tool), row in summary.items():
        alternatives = [summary[(name, a)]["median"] for a in ALTERNATIVES
                        if (name, a) in summary and summary[(name, a)]["median"]]
        best = min(alternatives) if alternatives else None
        usable = row["median"] is not None and name not in NO_RATIO
        row["vs_best_alternative"] = row["median"] / best if best and usable else None
        for reference in BARES:
            bare = summary.get((name, reference), {}).get("median")
            row[f"vs_{reference}"] = row["median"] / bare if bare and usable else None
    return summary


def installed_size_kib(packages):
    total = 0
    for package in packages:
        done = subprocess.run(["dpkg-query", "-W", "-f=${Installed-Size}", package],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0 or not done.stdout.strip():
            return None
        total += int(done.stdout.strip())
    return total


def stripped_size(path, strip="strip"):
    if not shutil.which(strip):
        return None
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, "stripped")
        if subprocess.run([strip, "-o", copy, path], check=False).returncode != 0:
            return None
        return os.path.getsize(copy)


def sizes(options, suite):
    found = []
    launcher = options.launcher if options.launcher and os.path.exists(options.launcher) else None
    found.append(("Linux binary, as built", "launcher",
                  os.path.getsize(launcher) if launcher else None, "bytes"))
    found.append(("Linux binary, stripped", "launcher",
                  stripped_size(launcher) if launcher else None, "bytes"))
    exe = options.windows_exe if options.windows_exe and os.path.exists(options.windows_exe) else None
    found.append(("Windows binary", "launcher", os.path.getsize(exe) if exe else None, "bytes"))
    found.append(("Windows binary, stripped", "launcher",
                  stripped_size(exe, "x86_64-w64-mingw32-strip") if exe else None, "bytes"))
    deb_size = None
    if options.deb and os.path.exists(options.deb):
        done = subprocess.run(["dpkg-deb", "-f", options.deb, "Installed-Size"],
                              capture_output=True, text=True, check=False)
        deb_size = int(done.stdout.strip()) if done.returncode == 0 else None
    found.append((f"Installed package (.deb Installed-Size{', ' + os.path.basename(options.deb) if deb_size else ''})",
                  "launcher", deb_size, "KiB"))
    found.append(("Linux binary, as built", "bare", os.path.getsize(suite.bare), "bytes"))
    found.append(("Installed package (.deb Installed-Size)", "chromium",
                  installed_size_kib(["chromium", "chromium-common"]), "KiB"))
    found.append(("Installed package (.deb Installed-Size)", "pywebview",
                  installed_size_kib(["python3-webview"]), "KiB"))
    return found


def package_version(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                          capture_output=True, text=True, check=False)
    return done.stdout.strip() if done.returncode == 0 else "n/a"


def git_revision():
    done = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                          capture_output=True, text=True, check=False)
    return done.stdout.strip() or "n/a"


def cpu_model():
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "n/a"


def load_average():
    with open("/proc/loadavg", encoding="ascii") as load:
        return " ".join(load.read().split()[:3])


def run_all(options, suite):
    seed = options.seed if options.seed is not None else random.SystemRandom().randrange(1 << 30)
    rng = random.Random(seed)
    short = ("page", "request", "handover", "road")
    rounds = [suite.pairs(short)]

    def spread(count):
        return {int(i * options.runs / count) for i in range(count)} if count else set()

    wait_rounds = spread(options.wait_runs)
    for index in range(options.runs):
        rounds.append(suite.pairs(short + (("wait",) if index in wait_rounds else ())))
    results = []
    total = sum(len(r) for r in rounds)
    done = 0
    for number, pairs in enumerate(rounds):
        rng.shuffle(pairs)
        for figure, tool in pairs:
            done += 1
            last_round = number == len(rounds) - 1
            shot = os.path.join(suite.shots, f"{tool}.ppm") if figure == "page" and last_round else None
            result = suite.run(figure, tool, rng, shot)
            result["round"] = number
            result["warm_up"] = number == 0
            results.append(result)
            shown = ", ".join(f"{k}={v:.1f}" for k, v in values(result).items())
            print(f"[{done}/{total}] {result['wall_s']:5.1f} s round {number}{' (warm-up)' if number == 0 else ''} "
                  f"{figure:8} {tool:9} {result.get('error') or shown}", flush=True)
    return seed, results


def number_text(value, unit):
    if value is None:
        return "n/a"
    if unit == "ms":
        return f"{value:.0f}"
    if unit == "":
        return f"{value:.0f}"
    return f"{value:.1f}" if unit in ("MiB",) else f"{value:.2f}"


def ratio_text(value):
    return "n/a" if value is None else f"{value:.2f}×"


def table_rows(summary, tools=TOOLS):
    rows = []
    for name, _, title, unit in METRICS:
        for tool in tools:
            row = summary.get((name, tool))
            if not row:
                continue
            rows.append({
                "figure": title,
                "metric": name,
                "tool": tool,
                "unit": unit,
                "median": row["median"],
                "min": row["min"],
                "max": row["max"],
                "n": row["n"],
                "failed": row["failed"],
                "vs_best_alternative": row["vs_best_alternative"],
                "vs_bare": row["vs_bare"],
                "vs_bare_unaccelerated": row["vs_bare_unaccelerated"],
            })
    return rows


def markdown_table(rows):
    lines = ["| Figure | Tool | Median | Range | n | × best alternative | × bare "
             "| × bare, compositing off |",
             "|---|---|---:|---:|---:|---:|---:|---:|"]
    for row in rows:
        unit = f" {row['unit']}" if row["unit"] else ""
        median = number_text(row["median"], row["unit"]) + (unit if row["median"] is not None else "")
        spread = ("n/a" if row["min"] is None else
                  f"{number_text(row['min'], row['unit'])}–{number_text(row['max'], row['unit'])}")
        count = f"{row['n']}" + (f" ({row['failed']} failed)" if row["failed"] else "")
        ratios = [row["vs_best_alternative"], row["vs_bare"], row["vs_bare_unaccelerated"]]
        lines.append(f"| {row['figure']} | {LABELS[row['tool']]} | {median} | {spread} | {count} | "
                     + " | ".join(ratio_text(r) for r in ratios) + " |")
    return lines


def median_of(summary, name, tool):
    row = summary.get((name, tool))
    return row["median"] if row else None


def goals(summary, size_rows):
    """The goals the launcher is held against. Those set against the bare
    program are given against both of its runs: engine defaults, and
    compositing off, which is how the launcher's host draws without a GPU."""
    size = {(label, tool): value for label, tool, value, _ in size_rows}

    def ratio(name, reference):
        mine, theirs = median_of(summary, name, "launcher"), median_of(summary, name, reference)
        return mine / theirs if mine is not None and theirs else None

    def statistic(name, key):
        row = summary.get((name, "launcher"))
        return row[key] if row else None

    def against_bares(goal, name, limit):
        return [(f"{goal} × {LABELS[bare].replace('bare GTK + WebKitGTK', 'bare program')}",
                 ratio(name, bare), limit, "×") for bare in BARES]

    checks = [
        ("Loading page painted ≤ 0.9 × Chromium", ratio("page_painted_ms", "chromium"), 0.9, "×"),
        *against_bares("Loading page painted ≤ 1.1", "page_painted_ms", 1.1),
        ("First request ≤ 1.0 × Chromium", ratio("first_request_ms", "chromium"), 1.0, "×"),
        ("Hand-over median ≤ 200 ms", statistic("handover_ms", "median"), 200, "ms"),
        ("Hand-over max ≤ 400 ms", statistic("handover_ms", "max"), 400, "ms"),
        ("PSS loaded ≤ 0.85 × Chromium", ratio("pss_loaded_mib", "chromium"), 0.85, "×"),
        *against_bares("PSS loaded ≤ 1.05", "pss_loaded_mib", 1.05),
        ("Distinct memory loaded ≤ 0.85 × Chromium", ratio("distinct_loaded_mib", "chromium"),
         0.85, "×"),
        *against_bares("Distinct memory loaded ≤ 1.05", "distinct_loaded_mib", 1.05),
        (f"No growth over the first {WAIT_S - 10} s of the wait (median growth of distinct "
         "memory ≤ 1 MiB)", statistic("distinct_growth_before_end_mib", "median"), 1.0, "MiB"),
        (f"No growth over the whole {WAIT_S} s wait (median growth of distinct memory ≤ 1 MiB)",
         statistic("distinct_growth_mib", "median"), 1.0, "MiB"),
        *against_bares("CPU during the wait ≤ 1.2", "cpu_during_wait_s", 1.2),
        ("Linux binary < 1 MB", size.get(("Linux binary, as built", "launcher")), 1_000_000,
         "bytes"),
        ("Windows binary < 2 MB", size.get(("Windows binary", "launcher")), 2_000_000, "bytes"),
    ]
    lines = ["| Goal | Measured | Verdict |", "|---|---:|---|"]
    for goal, value, limit, unit in checks:
        if value is None:
            lines.append(f"| {goal} | n/a | not measured |")
            continue
        shown = (f"{value:.2f}×" if unit == "×" else f"{value:,.0f} {unit}" if unit != "MiB"
                 else f"{value:.1f} MiB")
        met = value < limit if unit == "bytes" else value <= limit
        lines.append(f"| {goal} | {shown} | {'met' if met else 'missed'} |")
    return lines


HEADLINES = [
    ("page_painted_ms", "1. Loading page painted"),
    ("first_request_ms", "2. First request, service up"),
    ("handover_ms", "4. Hand-over latency"),
    ("pss_loaded_mib", "5. PSS of the tree, loaded"),
    ("distinct_loaded_mib", "5. Distinct resident memory, loaded"),
    ("pss_after_wait_mib", f"5. PSS after {WAIT_S} s waiting"),
    ("distinct_growth_mib", f"5. Distinct memory growth over {WAIT_S} s"),
    ("cpu_during_wait_s", f"5. CPU time during the {WAIT_S} s wait"),
    ("road_cold_ms", "6. Whole road cold"),
]


def headline_table(summary):
    """One line per figure, the tools side by side: the table to quote."""
    units = {name: unit for name, _, _, unit in METRICS}
    lines = ["| Figure | Bramil launcher | Chromium --app | python3-webview | bare program "
             "| bare, compositing off | launcher ÷ best alternative | launcher ÷ bare "
             "| launcher ÷ bare, compositing off |",
             "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for name, title in HEADLINES:
        unit = units[name]
        cells = []
        for tool in TOOLS:
            row = summary.get((name, tool))
            if not row or row["median"] is None:
                cells.append("n/a")
                continue
            cells.append(f"{number_text(row['median'], unit)} "
                         f"({number_text(row['min'], unit)}–{number_text(row['max'], unit)})")
        launcher = summary.get((name, "launcher"), {})
        lines.append(f"| {title} ({unit}) | " + " | ".join(cells) + " | "
                     f"{ratio_text(launcher.get('vs_best_alternative'))} | "
                     f"{ratio_text(launcher.get('vs_bare'))} | "
                     f"{ratio_text(launcher.get('vs_bare_unaccelerated'))} |")
    return lines


def write_results(options, suite, seed, results, summary, size_rows, context):
    os.makedirs(options.results, exist_ok=True)
    rows = table_rows(summary)
    with open(os.path.join(options.results, "latest.csv"), "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["date", context["date"], "nproc", context["nproc"], "seed", seed])
        columns = ("figure", "metric", "tool", "unit", "median", "min", "max", "n", "failed",
                   "vs_best_alternative", "vs_bare", "vs_bare_unaccelerated")
        writer.writerow(columns)
        for row in rows:
            writer.writerow([("n/a" if row[k] is None else f"{row[k]:.4g}"
                              if isinstance(row[k], float) else row[k]) for k in columns])
        for label, tool, value, unit in size_rows:
            writer.writerow([label, "size", tool, unit, value if value is not None else "n/a"]
                            + [""] * (len(columns) - 5))
    with open(os.path.join(options.results, "latest-runs.csv"), "w", newline="",
              encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["round", "warm_up", "figure", "tool", "metric", "value", "error"])
        for result in results:
            found = values(result)
            if not found:
                writer.writerow([result["round"], result["warm_up"], result["figure"],
                                 result["tool"], "", "", result.get("error", "no figure")])
            for name, value in found.items():
                writer.writerow([result["round"], result["warm_up"], result["figure"],
                                 result["tool"], name, f"{value:.3f}", ""])
    chart = os.path.join(options.results, "latest.png")
    draw_chart(summary, chart, context)
    markdown = report_markdown(options, seed, summary, size_rows, context, results)
    with open(os.path.join(options.results, "latest.md"), "w", encoding="utf-8") as out:
        out.write(markdown)
    return markdown


def size_lines(size_rows):
    lines = ["| Size | Tool | Value |", "|---|---|---:|"]
    for label, tool, value, unit in size_rows:
        if value is None:
            shown = "n/a"
        elif unit == "bytes":
            shown = f"{value:,} bytes ({value / 1e6:.2f} MB)"
        else:
            shown = f"{value:,} KiB"
        lines.append(f"| {label} | {LABELS[tool]} | {shown} |")
    return lines


def processes_seen(results):
    seen = {}
    for result in results:
        if result.get("figure") == "page" and result.get("snapshots"):
            names = result["snapshots"][0]["processes"]
            seen.setdefault(result["tool"], {})
            key = ", ".join(f"{n} ×{names.count(n)}" if names.count(n) > 1 else n
                            for n in sorted(set(names)))
            seen[result["tool"]][key] = seen[result["tool"]].get(key, 0) + 1
    return seen


def report_markdown(options, seed, summary, size_rows, context, results):
    lines = [
        "# Launcher benchmark",
        "",
        f"Run {context['date']} on {context['nproc']} CPUs ({context['cpu']}), "
        f"{context['memory']}, kernel {context['kernel']}, Debian {context['debian']}, "
        f"load average {context['load_before']} before and {context['load_after']} after; "
        f"{context['duration']} in all.",
        f"Launcher at {context['revision']}; Chromium {context['chromium']}, "
        f"WebKitGTK {context['webkit']}, python3-webview {context['pywebview']}. "
        f"Seed {seed}; {options.runs} counted runs per figure and tool after one warm-up round, "
        f"{options.wait_runs} counted runs of the {WAIT_S} s wait.",
        "",
        "Command: `bench/run.sh` (as root or with sudo; Debian).",
        "",
        "## Summary",
        "",
        "Median (min–max) of the counted runs.",
        "",
        *headline_table(summary),
        "",
        "## Goals",
        "",
        *goals(summary, size_rows),
        "",
        "## Figures",
        "",
        "Median and range (min–max) of the counted runs. \"× best alternative\" divides by the "
        "better median of Chromium and python3-webview; \"× bare\" by the bare program's median "
        "with the engine's defaults, \"× bare, compositing off\" by its median with the "
        "hardware acceleration policy \"never\".",
        "",
        *markdown_table(table_rows(summary)),
        "",
        "## Sizes",
        "",
        *size_lines(size_rows),
        "",
        "## Process trees once loaded",
        "",
    ]
    for tool, trees in processes_seen(results).items():
        for names, count in sorted(trees.items(), key=lambda item: -item[1]):
            lines.append(f"- {LABELS[tool]} ({count} runs): {names}")
    lines += ["", "![time figures](latest.png)", "", open(os.path.join(HERE, "method.md"),
                                                            encoding="utf-8").read().strip(), ""]
    return "\n".join(lines)


def draw_chart(summary, path, context):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    colours = {"launcher": "#b0764a", "chromium": "#4a7ab0", "pywebview": "#6a9a4a",
               "bare": "#8a8a8a", "bare_unaccelerated": "#c8c8c8"}
    panels = [
        ("page_painted_ms", "1. Loading page painted", "ms from process start"),
        ("first_request_ms", "2. First request, service already up", "ms from process start"),
        ("handover_ms", "4. Hand-over latency (goals: median 200, max 400)",
         "ms from the service listening to its first GET /"),
        ("road_cold_ms", "6. Whole road cold: launcher starts python3 server.py",
         "ms from process start"),
    ]
    figure, axes = plt.subplots(2, 2, figsize=(13, 7.5), gridspec_kw={"height_ratios": [2.4, 1]})
    for axis, (name, title, label) in zip(axes.flat, panels):
        tools = [t for t in TOOLS
                 if summary.get((name, t)) and summary[(name, t)]["samples"]]
        for position, tool in enumerate(tools):
            row = summary[(name, tool)]
            if name == "road_cold_ms":
                stacked_road(axis, summary, position)
            else:
                axis.barh(position, row["median"], color=colours[tool], alpha=0.55, height=0.6)
            axis.plot(row["samples"], [position] * len(row["samples"]), "o", color=colours[tool],
                      markersize=4, markeredgecolor="black", markeredgewidth=0.4)
            axis.text(row["max"], position, f"  median {row['median']:.0f}", va="center",
                      fontsize=8)
        if name == "handover_ms":
            for limit, style in ((200, "--"), (400, ":")):
                axis.axvline(limit, color="#b03030", linestyle=style, linewidth=1)
        if name == "road_cold_ms" and tools:
            axis.legend(loc="lower right", fontsize=8)
        axis.set_yticks(range(len(tools)))
        axis.set_yticklabels([LABELS[t] for t in tools], fontsize=9)
        axis.set_ylim(max(len(tools), 1) - 0.5 + (0.4 if name == "road_cold_ms" else 0), -0.5)
        right = max([summary[(name, t)]["max"] for t in tools] + [400 if name == "handover_ms" else 0])
        axis.set_xlim(0, right * 1.25 if right else 1)
        axis.set_xlabel(label)
        axis.set_title(title, fontsize=11)
        axis.grid(axis="x", alpha=0.3)
        if not tools:
            axis.text(0.5, 0.5, "n/a", transform=axis.transAxes, ha="center")
    figure.suptitle(f"Bramil launcher benchmark — {context['date']}, nproc {context['nproc']} "
                    f"(bars: median, dots: runs)", fontsize=12)
    figure.tight_layout()
    figure.savefig(path, dpi=100)
    plt.close(figure)


def stacked_road(axis, summary, position):
    """The road's median split where the stand-in saw it: its script running,
    the launcher's first probe connecting, its first request."""
    marks = [median_of(summary, n, "launcher") for n in
             ("road_interpreter_started_ms", "road_first_connection_ms", "road_cold_ms")]
    if None in marks:
        return
    segments = [("to server.py running", 0, marks[0], "#b0764a"),
                ("to first probe connected", marks[0], marks[1], "#d9a066"),
                ("to first GET /", marks[1], marks[2], "#f0d0a0")]
    for text, left, right, colour in segments:
        axis.barh(position, right - left, left=left, color=colour, height=0.6, label=text)


def machine_context():
    with open("/proc/meminfo", encoding="ascii") as info:
        total_kib = int(info.readline().split()[1])
    with open("/etc/debian_version", encoding="ascii") as version:
        debian = version.read().strip()
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "nproc": os.cpu_count(),
        "cpu": cpu_model(),
        "memory": f"{total_kib / 1024 / 1024:.0f} GiB",
        "kernel": platform.release(),
        "debian": debian,
        "revision": git_revision(),
        "chromium": package_version("chromium"),
        "webkit": package_version("libwebkit2gtk-4.1-0"),
        "pywebview": package_version("python3-webview"),
        "load_before": load_average(),
    }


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
    summary = summarise(results)
    print()
    print(f"{context['date']}  nproc {context['nproc']}  seed {seed}  {context['duration']}")
    print("\n".join(headline_table(summary)))
    print()
    print("\n".join(markdown_table(table_rows(summary))))
    print()
    print("\n".join(size_lines(size_rows)))
    print()
    print("\n".join(goals(summary, size_rows)))
    write_results(options, suite, seed, results, summary, size_rows, context)
    print(f"\nWritten: {options.results}/latest.md, latest.csv, latest-runs.csv, latest.png")


if __name__ == "__main__":
    main()
