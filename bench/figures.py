"""What one run of the benchmark measures, and the summary of the counted
runs: each figure's median and range per tool, and its ratios to Chromium's
app mode and to the bare program, each with its 95 % bootstrap interval."""

import os
import statistics

import numpy

# The bare program runs twice: with the engine's defaults, and drawn the way
# the launcher's GTK host draws on a machine without a GPU (hardware
# acceleration policy "never", GTK's GL and the engine's DMA-BUF renderer
# off), so that the launcher can be held against a yardstick that draws the
# same way it does.
TOOLS = ("launcher", "chromium", "pywebview", "bare", "bare_unaccelerated")
# The cold start and the Wayland session are measured on the tools the goals
# compare; the service alone is the stand-in started without the launcher.
COLD_TOOLS = ("launcher", "chromium", "bare_unaccelerated")
WAYLAND_TOOLS = ("launcher", "bare_unaccelerated")
# An earlier build of the launcher, run interleaved with the others in the
# figures that a change of the launcher's start moves, so that before and
# after are read under the same conditions.
BEFORE = "launcher_before"
BEFORE_FIGURES = ("page", "request", "road", "cold")
ALL_TOOLS = TOOLS + (BEFORE, "service")
# What every ratio divides by: Chromium's app mode, the alternative that the
# goals name, and the two bare programs.
REFERENCES = ("chromium", "bare", "bare_unaccelerated")
RESAMPLES = 10000
LABELS = {
    "launcher": "Bramil launcher",
    "chromium": "Chromium --app",
    "pywebview": "python3-webview (GTK)",
    "bare": "bare GTK + WebKitGTK",
    "bare_unaccelerated": "bare, compositing off",
    "service": "server.py alone (python3)",
    BEFORE: "launcher before",
}
# What a page figure's names take on in the other settings it is run in.
SETTINGS = {"page": "", "wait": "", "cold": "_cold", "wayland": "_wayland",
            "wayland_wait": "_wayland", "wayland_gl_wait": "_wayland_gl"}
WAIT_S = 60


def milliseconds(later, earlier):
    return (later - earlier) / 1e6


def values(result):
    """The figures of one run, by name; missing ones are left out."""
    figure, found = result["figure"], {}
    if result.get("error"):
        return found
    record = result.get("record", {})
    if figure == "request" and "paint_ns" in result:
        found["companion_painted_ms"] = milliseconds(result["paint_ns"], result["t0_ns"])
    if figure in SETTINGS:
        setting = SETTINGS[figure]

        def put(stem, unit, value):
            found[f"{stem}{setting}_{unit}"] = value

        for key, stem in (("map_ns", "window_mapped"), ("colour_ns", "first_colour"),
                          ("paint_ns", "page_painted")):
            if key in result:
                put(stem, "ms", milliseconds(result[key], result["t0_ns"]))
        if not result.get("snapshots"):
            return found
        loaded = result["snapshots"][0]
        if figure in ("page", "wait"):
            found["pss_loaded_mib"] = loaded["pss_kb"] / 1024
            found["rss_loaded_mib"] = loaded["rss_kb"] / 1024
            if loaded.get("distinct_kb") is not None:
                found["distinct_loaded_mib"] = loaded["distinct_kb"] / 1024
            found["processes"] = len(loaded["processes"])
        if figure in ("wait", "wayland_wait", "wayland_gl_wait") and len(result["snapshots"]) > 1:
            after = result["snapshots"][-1]
            ticks = os.sysconf("SC_CLK_TCK")
            put("cpu_during_wait", "s", (after["cpu_ticks"] - loaded["cpu_ticks"]) / ticks)
        if figure == "wait" and len(result["snapshots"]) > 1:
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
    elif figure == "service" and "listening_ns" in record:
        found["service_alone_ms"] = milliseconds(record["listening_ns"], result["t0_ns"])
        exec_ns = interpreter_exec(result)
        if exec_ns is not None:
            found["service_alone_exec_ms"] = milliseconds(record["listening_ns"], exec_ns)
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
            exec_ns = interpreter_exec(result)
            if exec_ns is not None:
                found["road_interpreter_exec_ms"] = milliseconds(exec_ns, result["t0_ns"])
                found["road_service_start_ms"] = milliseconds(record["listening_ns"], exec_ns)
            found["road_after_listening_ms"] = milliseconds(record["first_get_ns"],
                                                            record["listening_ns"])
    return found


def interpreter_exec(result):
    """When the process that became the stand-in was given the interpreter:
    its last exec before its script ran. None where execs were not traced."""
    started = result.get("record", {}).get("started_ns")
    instants = [ns for _, _, ns in result.get("execs", []) if started is None or ns <= started]
    return max(instants) if instants else None


# name, figure the runs come from, title, unit, lower is better
METRICS = [
    ("page_painted_ms", "page", "1. Loading page painted", "ms"),
    ("window_mapped_ms", "page", "1a. Window mapped", "ms"),
    ("first_colour_ms", "page", "1b. First frame in the page's colour", "ms"),
    ("first_request_ms", "request", "2. First request, service up", "ms"),
    ("first_connection_ms", "request", "2a. First connection to the service", "ms"),
    ("companion_painted_ms", "request", "3. Companion page painted, service up", "ms"),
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
    ("road_interpreter_exec_ms", "road", "6d. Road, part 1: launcher's exec to the interpreter's",
     "ms"),
    ("road_service_start_ms", "road",
     "6e. Road, part 2: the service's own start, interpreter's exec to listening", "ms"),
    ("road_after_listening_ms", "road", "6f. Road, part 3: listening to first GET /", "ms"),
    ("service_alone_exec_ms", "service",
     "6g. The service started alone: interpreter's exec to listening", "ms"),
    ("service_alone_ms", "service", "6h. The service started alone: spawn to listening", "ms"),
    ("page_painted_cold_ms", "cold", "7. Loading page painted, page cache dropped", "ms"),
    ("window_mapped_cold_ms", "cold", "7a. Window mapped, page cache dropped", "ms"),
    ("first_colour_cold_ms", "cold", "7b. First frame in the page's colour, page cache dropped",
     "ms"),
    ("page_painted_wayland_ms", "wayland", "8. Loading page painted, Wayland (sway, headless)",
     "ms"),
    ("first_colour_wayland_ms", "wayland", "8a. First frame in the page's colour, Wayland", "ms"),
    ("cpu_during_wait_wayland_s", "wayland_wait",
     f"8b. CPU time during the {WAIT_S} s wait, Wayland", "s"),
    ("cpu_during_wait_wayland_gl_s", "wayland_gl_wait",
     f"8c. CPU time during the {WAIT_S} s wait, Wayland with a GL compositor (weston)", "s"),
]
# Ratios across figures that a goal reads: (figure, tool) over (figure, tool).
CROSS_RATIOS = [
    (("first_colour_ms", "launcher"), ("page_painted_ms", "chromium")),
    (("cpu_during_wait_wayland_s", "launcher"), ("cpu_during_wait_s", "launcher")),
    (("cpu_during_wait_wayland_s", "bare_unaccelerated"), ("cpu_during_wait_s", "bare_unaccelerated")),
    (("cpu_during_wait_wayland_gl_s", "launcher"), ("cpu_during_wait_s", "launcher")),
]
# Ratios of differences that cross zero say nothing.
NO_RATIO = {"pss_growth_mib", "rss_growth_mib", "distinct_growth_mib",
            "distinct_growth_before_end_mib", "processes"}


def summarise(results, seed):
    summary = {}
    for name, figure, _, _ in METRICS:
        for tool in ALL_TOOLS:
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
    # Each tool's runs are resampled once per figure, and every ratio and
    # interval of that figure is read from the same resampled medians.
    bootstrap = numpy.random.default_rng(seed)
    medians = {key: resampled_medians(row["samples"], bootstrap)
               for key, row in summary.items() if row["samples"]}
    for (name, tool), row in summary.items():
        usable = row["median"] is not None and name not in NO_RATIO
        for reference in REFERENCES:
            theirs = summary.get((name, reference), {})
            ratio, interval = None, None
            if usable and theirs.get("median"):
                ratio = row["median"] / theirs["median"]
                if tool != reference:
                    interval = percentiles(medians[(name, tool)] / medians[(name, reference)])
            row[f"vs_{reference}"] = ratio
            row[f"vs_{reference}_interval"] = interval
        row["median_interval"] = percentiles(medians[(name, tool)]) if row["samples"] else None
    return summary


def cross_ratios(summary, seed):
    """The ratios of CROSS_RATIOS, each with its 95 % bootstrap interval, by
    (numerator, denominator); resampled apart from summarise's, from the same
    seed, so that they too come out the same from the saved data."""
    bootstrap = numpy.random.default_rng(seed + 1)
    found = {}
    for numerator, denominator in CROSS_RATIOS:
        top, bottom = summary.get(numerator), summary.get(denominator)
        if not top or not bottom or not top["samples"] or not bottom["samples"]:
            continue
        ratio = top["median"] / bottom["median"] if bottom["median"] else None
        interval = percentiles(resampled_medians(top["samples"], bootstrap)
                               / resampled_medians(bottom["samples"], bootstrap))
        found[(numerator, denominator)] = (ratio, interval)
    return found


# The figures compared before and after, by name.
BEFORE_AFTER = ("page_painted_ms", "window_mapped_ms", "first_colour_ms", "first_request_ms",
                "first_connection_ms", "companion_painted_ms", "distinct_loaded_mib",
                "road_cold_ms", "road_interpreter_started_ms", "road_listening_ms",
                "road_first_connection_ms", "road_interpreter_exec_ms", "road_service_start_ms",
                "road_after_listening_ms", "page_painted_cold_ms", "window_mapped_cold_ms",
                "first_colour_cold_ms")


def before_after(summary, seed):
    """The launcher's median over the earlier build's, each with its 95 %
    bootstrap interval, by figure name; resampled apart from the other
    ratios, from the same seed, so that a report rewritten from the saved
    data gives the same intervals."""
    bootstrap = numpy.random.default_rng(seed + 2)
    found = {}
    for name in BEFORE_AFTER:
        after, before = summary.get((name, "launcher")), summary.get((name, BEFORE))
        if not after or not before or not after["samples"] or not before["samples"]:
            continue
        ratio = after["median"] / before["median"] if before["median"] else None
        interval = percentiles(resampled_medians(after["samples"], bootstrap)
                               / resampled_medians(before["samples"], bootstrap))
        found[name] = (before["median"], after["median"], ratio, interval)
    return found


def resampled_medians(samples, bootstrap):
    """The medians of RESAMPLES resamplings, with replacement, of the runs."""
    runs = numpy.asarray(samples, dtype=float)
    picks = bootstrap.integers(0, len(runs), size=(RESAMPLES, len(runs)))
    return numpy.median(runs[picks], axis=1)


def percentiles(resampled):
    """The 95 % percentile bootstrap interval; for a ratio of medians, each
    tool's runs are resampled on their own."""
    resampled = resampled[numpy.isfinite(resampled)]
    if not len(resampled):
        return None
    low, high = numpy.percentile(resampled, [2.5, 97.5])
    return float(low), float(high)


def median_of(summary, name, tool):
    row = summary.get((name, tool))
    return row["median"] if row else None
