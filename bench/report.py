"""The results of a run: the tables printed and written to latest.md, the
figures in latest.csv, every run's in latest-runs.csv, and the chart."""

import csv
import os

from chart import draw_chart
from figures import (ALL_TOOLS, BEFORE, LABELS, METRICS, REFERENCES, TOOLS, WAIT_S,
                     before_after, cross_ratios, values)

HERE = os.path.dirname(os.path.abspath(__file__))


def number_text(value, unit):
    if value is None:
        return "n/a"
    if unit == "ms":
        return f"{value:.0f}"
    if unit == "":
        return f"{value:.0f}"
    return f"{value:.1f}" if unit in ("MiB",) else f"{value:.2f}"


def ratio_text(value, interval=None):
    if value is None:
        return "n/a"
    if interval is None:
        return f"{value:.2f}×"
    return f"{value:.2f}× ({interval[0]:.2f}–{interval[1]:.2f})"


RATIO_COLUMNS = tuple(f"vs_{reference}" for reference in REFERENCES)


def table_rows(summary, tools=ALL_TOOLS):
    rows = []
    for name, _, title, unit in METRICS:
        for tool in tools:
            row = summary.get((name, tool))
            if not row:
                continue
            found = {
                "figure": title,
                "metric": name,
                "tool": tool,
                "unit": unit,
                "median": row["median"],
                "min": row["min"],
                "max": row["max"],
                "n": row["n"],
                "failed": row["failed"],
            }
            for column in RATIO_COLUMNS:
                interval = row[f"{column}_interval"]
                found[column] = row[column]
                found[f"{column}_low"] = interval[0] if interval else None
                found[f"{column}_high"] = interval[1] if interval else None
            rows.append(found)
    return rows


def interval_of(row, column):
    low = row[f"{column}_low"]
    return None if low is None else (low, row[f"{column}_high"])


def markdown_table(rows):
    lines = ["| Figure | Tool | Median | Range | n | × Chromium --app | × bare "
             "| × bare, compositing off |",
             "|---|---|---:|---:|---:|---:|---:|---:|"]
    for row in rows:
        unit = f" {row['unit']}" if row["unit"] else ""
        median = number_text(row["median"], row["unit"]) + (unit if row["median"] is not None else "")
        spread = ("n/a" if row["min"] is None else
                  f"{number_text(row['min'], row['unit'])}–{number_text(row['max'], row['unit'])}")
        count = f"{row['n']}" + (f" ({row['failed']} failed)" if row["failed"] else "")
        ratios = [ratio_text(row[column], interval_of(row, column)) for column in RATIO_COLUMNS]
        lines.append(f"| {row['figure']} | {LABELS[row['tool']]} | {median} | {spread} | {count} | "
                     + " | ".join(ratios) + " |")
    return lines


def verdict(interval, limit):
    """Met only when the whole 95 % interval is within the goal, missed when
    the whole of it is beyond, open otherwise."""
    low, high = interval
    if high <= limit:
        return "met"
    if low > limit:
        return "missed"
    return "open"


def goals(summary, size_rows, seed):
    """The goals the launcher is held against, each with the 95 % bootstrap
    interval that its verdict is read from. A size or a maximum is no
    estimate: it is compared as it is."""
    size = {(label, tool): value for label, tool, value, _ in size_rows}
    launcher = {name: row for (name, tool), row in summary.items() if tool == "launcher"}

    def ratio(name, reference):
        row = launcher.get(name)
        if not row or row[f"vs_{reference}"] is None:
            return None, None
        return row[f"vs_{reference}"], row[f"vs_{reference}_interval"]

    def median(name):
        row = launcher.get(name)
        return (row["median"], row["median_interval"]) if row and row["median"] is not None else (
            None, None)

    def exact(value):
        return value, (value, value) if value is not None else None

    crossed = cross_ratios(summary, seed)

    def across(numerator, denominator):
        return crossed.get((numerator, denominator), (None, None))

    # The interpreter's exec where execs could be traced, else its script's
    # first line, which comes a little later.
    interpreter = ("road_interpreter_exec_ms" if launcher.get("road_interpreter_exec_ms")
                   else "road_interpreter_started_ms")

    checks = [
        ("Loading page painted ≤ 0.9 × Chromium --app", *ratio("page_painted_ms", "chromium"),
         0.9, "×"),
        ("Companion page painted ≤ 0.9 × Chromium --app",
         *ratio("companion_painted_ms", "chromium"), 0.9, "×"),
        ("First request ≤ 1.0 × the engine's floor (bare, compositing off)",
         *ratio("first_request_ms", "bare_unaccelerated"), 1.0, "×"),
        ("Loading page painted ≤ 1.1 × bare, compositing off",
         *ratio("page_painted_ms", "bare_unaccelerated"), 1.1, "×"),
        ("Distinct memory loaded ≤ 0.7 × Chromium --app",
         *ratio("distinct_loaded_mib", "chromium"), 0.7, "×"),
        ("Distinct memory loaded ≤ 1.05 × bare, compositing off",
         *ratio("distinct_loaded_mib", "bare_unaccelerated"), 1.05, "×"),
        (f"CPU during the {WAIT_S} s wait ≤ 1.2 × bare, compositing off",
         *ratio("cpu_during_wait_s", "bare_unaccelerated"), 1.2, "×"),
        ("First frame in the page's colour ≤ 0.6 × Chromium --app's loading page painted",
         *across(("first_colour_ms", "launcher"), ("page_painted_ms", "chromium")), 0.6, "×"),
        ("Interpreter started ≤ 120 ms after the launcher's exec"
         + ("" if interpreter == "road_interpreter_exec_ms" else " (its script's start: execs "
            "not traced)"), *median(interpreter), 120, "ms"),
        (f"CPU during the {WAIT_S} s wait on Wayland ≤ 1.2 × on X11 (sway, pixman renderer)",
         *across(("cpu_during_wait_wayland_s", "launcher"), ("cpu_during_wait_s", "launcher")),
         1.2, "×"),
        (f"CPU during the {WAIT_S} s wait on Wayland ≤ 1.2 × on X11 (weston, GL renderer)",
         *across(("cpu_during_wait_wayland_gl_s", "launcher"), ("cpu_during_wait_s", "launcher")),
         1.2, "×"),
        ("Hand-over median ≤ 200 ms", *median("handover_ms"), 200, "ms"),
        ("Hand-over max ≤ 400 ms", *exact(launcher.get("handover_ms", {}).get("max")), 400, "ms"),
        (f"No growth over the first {WAIT_S - 10} s of the wait (median growth of distinct "
         "memory ≤ 1 MiB)", *median("distinct_growth_before_end_mib"), 1.0, "MiB"),
        (f"No growth over the whole {WAIT_S} s wait (median growth of distinct memory ≤ 1 MiB)",
         *median("distinct_growth_mib"), 1.0, "MiB"),
        ("Linux binary < 1 MB", *exact(size.get(("Linux binary, as built", "launcher"))),
         1_000_000, "bytes"),
        ("Windows binary < 2 MB", *exact(size.get(("Windows binary", "launcher"))), 2_000_000,
         "bytes"),
    ]

    def shown(value, unit):
        if unit == "×":
            return f"{value:.2f}×"
        if unit == "MiB":
            return f"{value:.1f} MiB"
        return f"{value:,.0f} {unit}"

    lines = ["| Goal | Measured | 95 % interval | Verdict |", "|---|---:|---:|---|"]
    for goal, value, interval, limit, unit in checks:
        if value is None or interval is None:
            lines.append(f"| {goal} | n/a | n/a | not measured |")
            continue
        if unit == "bytes":
            lines.append(f"| {goal} | {shown(value, unit)} | – | "
                         f"{'met' if value < limit else 'missed'} |")
            continue
        spread = ("–" if interval[0] == interval[1] else
                  f"{shown(interval[0], unit)} – {shown(interval[1], unit)}")
        lines.append(f"| {goal} | {shown(value, unit)} | {spread} | {verdict(interval, limit)} |")
    return lines


def change_word(interval, unit):
    """What the after ÷ before interval says: no difference while it holds 1."""
    low, high = interval
    if low <= 1 <= high:
        return "no difference"
    if unit == "MiB":
        return "smaller" if high < 1 else "larger"
    return "faster" if high < 1 else "slower"


def before_after_table(summary, seed, context):
    """The launcher against its earlier build, run interleaved with it."""
    titles = {name: (title, unit) for name, _, title, unit in METRICS}
    lines = [f"| Figure | {LABELS[BEFORE]} | launcher at {context['revision']} | after ÷ before "
             "(95 % interval) | Verdict |", "|---|---:|---:|---:|---|"]
    for name, (before, after, ratio, interval) in before_after(summary, seed).items():
        title, unit = titles[name]
        verdict_word = change_word(interval, unit) if interval else "n/a"
        lines.append(f"| {title} ({unit}) | {number_text(before, unit)} | "
                     f"{number_text(after, unit)} | {ratio_text(ratio, interval)} | "
                     f"{verdict_word} |")
    return lines


HEADLINES = [
    ("page_painted_ms", "1. Loading page painted"),
    ("window_mapped_ms", "1a. Window mapped"),
    ("first_colour_ms", "1b. First frame in the page's colour"),
    ("first_request_ms", "2. First request, service up"),
    ("companion_painted_ms", "3. Companion page painted, service up"),
    ("handover_ms", "4. Hand-over latency"),
    ("distinct_loaded_mib", "5. Distinct resident memory, loaded"),
    ("pss_loaded_mib", "5. PSS of the tree, loaded"),
    ("distinct_growth_mib", f"5. Distinct memory growth over {WAIT_S} s"),
    ("cpu_during_wait_s", f"5. CPU time during the {WAIT_S} s wait"),
    ("road_cold_ms", "6. Whole road cold"),
    ("road_interpreter_exec_ms", "6d. Road: to the interpreter's exec"),
    ("road_service_start_ms", "6e. Road: the service's own start"),
    ("road_after_listening_ms", "6f. Road: listening to first GET /"),
    ("page_painted_cold_ms", "7. Loading page painted, page cache dropped"),
    ("first_colour_cold_ms", "7b. First frame in the page's colour, page cache dropped"),
    ("page_painted_wayland_ms", "8. Loading page painted, Wayland"),
    ("cpu_during_wait_wayland_s", f"8b. CPU time during the {WAIT_S} s wait, Wayland"),
    ("cpu_during_wait_wayland_gl_s", f"8c. CPU time during the {WAIT_S} s wait, Wayland, GL "
     "compositor"),
]


def headline_table(summary):
    """One line per figure, the tools side by side, and the launcher's ratios
    that the goals read, with their 95 % intervals: the table to quote."""
    units = {name: unit for name, _, _, unit in METRICS}
    lines = ["| Figure | Bramil launcher | Chromium --app | python3-webview | bare program "
             "| bare, compositing off | launcher ÷ Chromium --app (95 % interval) "
             "| launcher ÷ bare, compositing off (95 % interval) |",
             "|---|---:|---:|---:|---:|---:|---:|---:|"]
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
        ratios = [ratio_text(launcher.get(f"vs_{reference}"),
                             launcher.get(f"vs_{reference}_interval"))
                  for reference in ("chromium", "bare_unaccelerated")]
        lines.append(f"| {title} ({unit}) | " + " | ".join(cells) + " | " + " | ".join(ratios)
                     + " |")
    return lines


def write_results(options, suite, seed, results, summary, size_rows, context):
    os.makedirs(options.results, exist_ok=True)
    rows = table_rows(summary)
    with open(os.path.join(options.results, "latest.csv"), "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out)
        writer.writerow(["date", context["date"], "nproc", context["nproc"], "seed", seed])
        columns = ("figure", "metric", "tool", "unit", "median", "min", "max", "n", "failed",
                   *(f"{column}{part}" for column in RATIO_COLUMNS
                     for part in ("", "_low", "_high")))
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


def load_text(results):
    """Other work may share the machine: the 1-minute load average read as
    each run began, over the runs."""
    loads = sorted(r["load"] for r in results if "load" in r)
    if not loads:
        return ""
    middle = loads[len(loads) // 2]
    return (f"Load average (1 min) as each run began: median {middle:.1f}, "
            f"{loads[0]:.1f}–{loads[-1]:.1f}, on {len(loads)} runs.")


def settings_text(context):
    """Which of the settings that need the machine's leave were run."""
    cold = ("The page cache was dropped before each run of the cold figure."
            if context.get("page_cache_dropped") else
            "The page cache could not be dropped here (not root): no cold figure.")
    wayland = (f"The Wayland figures ran under a headless sway {context.get('sway', '')} "
               "(pixman renderer)." if context.get("wayland_run") else
               "No Wayland figures: not root, or sway or the Wayland watcher is missing.")
    weston = (f" The wait under a GL compositor ran under a headless weston "
              f"{context.get('weston', '')} (GL renderer on Mesa's software driver), unwatched: "
              "the wait is read from 5 s after the start." if context.get("weston_run") else "")
    return f"{cold} {wayland}{weston}"


def allowed_text(context):
    """The CPUs the run was pinned to, where it did not have them all."""
    allowed = context.get("cpus_allowed")
    if not allowed or context.get("cpus_allowed_count") == context["nproc"]:
        return ""
    return f", of which the run was allowed CPUs {allowed} ({context['cpus_allowed_count']})"


def before_after_section(summary, seed, context):
    if not context.get("launcher_before_label"):
        return []
    return [
        "## Before and after",
        "",
        f"The launcher against {LABELS[BEFORE]}, run interleaved with it in the same rounds "
        "(loading page, first request, whole road, page cache dropped): medians, the ratio of "
        "the medians with its 95 % bootstrap interval, and \"no difference\" while the "
        "interval holds 1.",
        "",
        *before_after_table(summary, seed, context),
        "",
    ]


def report_markdown(options, seed, summary, size_rows, context, results):
    lines = [
        "# Launcher benchmark",
        "",
        f"Run {context['date']} on {context['nproc']} CPUs ({context['cpu']}){allowed_text(context)}, "
        f"{context['memory']}, kernel {context['kernel']}, Debian {context['debian']}, "
        f"load average {context['load_before']} before and {context['load_after']} after; "
        f"{context['duration']} in all.",
        f"Launcher at {context['revision']}"
        + (f", beside {LABELS[BEFORE]}" if context.get("launcher_before_label") else "")
        + f"; Chromium {context['chromium']}, "
        f"WebKitGTK {context['webkit']}, python3-webview {context['pywebview']}. "
        f"Seed {seed}; {options.runs} counted runs per figure and tool after one warm-up round, "
        f"{options.wait_runs} counted runs of the {WAIT_S} s wait.",
        load_text(results),
        settings_text(context),
        "",
        "Command: `bench/run.sh` (as root or with sudo; Debian).",
        "",
        "## Summary",
        "",
        "Median (min–max) of the counted runs; the ratios' 95 % bootstrap intervals in "
        "brackets.",
        "",
        *headline_table(summary),
        "",
        "## Goals",
        "",
        *goals(summary, size_rows, seed),
        "",
        *before_after_section(summary, seed, context),
        "## Figures",
        "",
        "Median and range (min–max) of the counted runs. \"× Chromium --app\" divides by "
        "Chromium's median, \"× bare\" by the bare program's median with the engine's "
        "defaults, \"× bare, compositing off\" by its median drawn the way the launcher draws "
        "without a GPU; in brackets, the ratio's 95 % bootstrap interval (each tool's runs "
        "resampled on their own).",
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
