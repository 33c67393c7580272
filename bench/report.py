"""The results of a run: the tables printed and written to latest.md, the
figures in latest.csv, every run's in latest-runs.csv, and the chart."""

import csv
import os

from chart import draw_chart
from figures import BARES, LABELS, METRICS, TOOLS, WAIT_S, median_of, values

HERE = os.path.dirname(os.path.abspath(__file__))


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
