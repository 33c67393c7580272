"""What one run of the benchmark measures, and the summary of the counted
runs: each figure's median and range per tool, and its ratios to the
alternatives and to the bare program."""

import os
import statistics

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


def median_of(summary, name, tool):
    row = summary.get((name, tool))
    return row["median"] if row else None
