"""The chart of the time figures, latest.png: bars for the medians, dots for
the runs, the whole road split where the stand-in saw it."""

from figures import LABELS, TOOLS, median_of


def draw_chart(summary, path, context):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    colours = {"launcher": "#b0764a", "chromium": "#4a7ab0", "pywebview": "#6a9a4a",
               "bare": "#8a8a8a", "bare_unaccelerated": "#c8c8c8"}
    panels = [
        ("page_painted_ms", "1. Loading page painted", "ms from process start"),
        ("first_request_ms", "2. First request, service already up", "ms from process start"),
        ("companion_painted_ms", "3. Companion page painted, service already up",
         "ms from process start"),
        ("handover_ms", "4. Hand-over latency (goals: median 200, max 400)",
         "ms from the service listening to its first GET /"),
        ("road_cold_ms", "6. Whole road cold: launcher starts python3 server.py",
         "ms from process start"),
        ("page_painted_cold_ms", "7. Loading page painted, page cache dropped",
         "ms from process start"),
    ]
    figure, grid = plt.subplots(2, 3, figsize=(18, 7.5), gridspec_kw={"height_ratios": [2.4, 1]})
    axes = [grid[0][0], grid[0][1], grid[0][2], grid[1][0], grid[1][1], grid[1][2]]
    for axis, (name, title, label) in zip(axes, panels):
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
    """The road's median split into its parts: the launcher's own until the
    interpreter's exec (its script's start where execs were not traced), the
    service's own start until it listens, the hand-over to its first request."""
    first = median_of(summary, "road_interpreter_exec_ms", "launcher")
    label = "to the interpreter's exec"
    if first is None:
        first, label = median_of(summary, "road_interpreter_started_ms", "launcher"), \
            "to server.py running"
    marks = [first] + [median_of(summary, n, "launcher") for n in
                       ("road_listening_ms", "road_cold_ms")]
    if None in marks:
        return
    segments = [(label, 0, marks[0], "#b0764a"),
                ("the service's own start, to listening", marks[0], marks[1], "#d9a066"),
                ("to first GET /", marks[1], marks[2], "#f0d0a0")]
    for text, left, right, colour in segments:
        axis.barh(position, right - left, left=left, color=colour, height=0.6, label=text)
