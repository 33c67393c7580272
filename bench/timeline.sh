#!/bin/sh
# Puts one program's start-up on a time line, in the same setting as a
# measured run of the page figure: the milestones that startup_marks (a
# library of the suite, preloaded into the program and the engine processes
# it starts) writes, with the window's map and the page's paint, in ms from
# the program's start. Not a measurement: one run, with its own noise.
#   bench/timeline.sh OUTPUT_DIR [NAME=VALUE...] -- COMMAND [ARGUMENT...]
# NAME=VALUE pairs go into the program's environment; BENCH_DISPLAY=wayland
# runs it under a headless Wayland compositor instead of Xvfb. Writes
# OUTPUT_DIR/marks (the raw lines), run.json and timeline.txt.
set -eu

bench=$(cd "$(dirname "$0")" && pwd)
marks_library="$(dirname "$bench")/build/bench/tools/libstartup_marks.so"
[ -f "$marks_library" ] || { echo "run bench/run.sh once first" >&2; exit 2; }
. "$bench/one_run_arguments.sh"
: >"$output/marks"

plan=$(/usr/bin/python3 - "$output" "$bench" "$marks_library" "$environment" "$@" <<'PY'
import json, os, sys
output, bench, library, environment, *command = sys.argv[1:]
env = dict(pair.split("=", 1) for pair in environment.split())
env.update({"LD_PRELOAD": library, "STARTUP_MARKS_FILE": f"{output}/marks"})
print(json.dumps({
    "tool": "timeline",
    "mode": "page",
    "command": command,
    "env": env,
    "python": "/usr/bin/python3",
    "standin": f"{bench}/standin.py",
    "paint_watch": f"{bench}/../build/bench/tools/paint_watch",
    "wayland_watch": f"{bench}/../build/bench/tools/wayland_watch",
    "display": os.environ.get("BENCH_DISPLAY", "x11"),
    "log": f"{output}/run.log",
    "settle_ms": 0,
    "stop_signal": "SIGINT",
}))
PY
)
unshare --net -- /usr/bin/python3 "$bench/runner.py" "$plan" >"$output/run.json"
/usr/bin/python3 - "$output" <<'PY' | tee "$output/timeline.txt"
import json, sys
output = sys.argv[1]
run = json.load(open(f"{output}/run.json"))
events = []
for line in open(f"{output}/marks"):
    instant, pid, name, what = line.rstrip("\n").split(" ", 3)
    events.append((int(instant), f"{name} [{pid}]", what))
for key, what in (("map_ns", "window mapped"), ("colour_ns", "first frame in the page's colour"),
                  ("paint_ns", "page painted")):
    if key in run:
        events.append((run[key], "(screen)", what))
# The session's own services start before the program and are left out.
for instant, who, what in sorted(e for e in events if e[0] >= run["t0_ns"]):
    print(f"{(instant - run['t0_ns']) / 1e6:8.1f}  {who:28}  {what}")
PY
