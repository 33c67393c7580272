#!/bin/sh
# Records with perf where one program's CPU time goes, in the same setting as
# a measured run of the page figure: own network namespace, X server, session
# bus and fresh HOME. Not a measurement: perf slows what it records.
#   bench/profile.sh OUTPUT_DIR [NAME=VALUE...] -- COMMAND [ARGUMENT...]
# NAME=VALUE pairs go into the program's environment; BENCH_DISPLAY=wayland
# runs it under a headless Wayland compositor instead of Xvfb. PROFILE_WAIT_S
# (default 20) sets how long the page stays up after it was painted. Writes
# OUTPUT_DIR/perf.data, by-library.txt, by-process.txt (thread name and
# library), symbols.txt and, for the time from the start to the page painted
# alone, until-painted.txt (thread name and library).
set -eu

bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
command -v perf >/dev/null || { echo "$0 needs perf: apt-get install linux-perf" >&2; exit 2; }
[ -x "$root/build/bench/tools/paint_watch" ] || { echo "run bench/run.sh once first" >&2; exit 2; }
. "$bench/one_run_arguments.sh"

plan=$(/usr/bin/python3 - "$output" "$root" "${PROFILE_WAIT_S:-20}" "$environment" "$@" <<'PY'
import json, os, sys
output, root, wait_s, environment, *command = sys.argv[1:]
print(json.dumps({
    "tool": "profiled",
    "mode": "page",
    "command": ["perf", "record", "-F", "499", "-k", "CLOCK_MONOTONIC", "-o",
                f"{output}/perf.data", "--", *command],
    "env": dict(pair.split("=", 1) for pair in environment.split()),
    "python": "/usr/bin/python3",
    "standin": f"{root}/bench/standin.py",
    "paint_watch": f"{root}/build/bench/tools/paint_watch",
    "wayland_watch": f"{root}/build/bench/tools/wayland_watch",
    "display": os.environ.get("BENCH_DISPLAY", "x11"),
    "log": f"{output}/run.log",
    "wait_s": int(wait_s),
    "stop_signal": "SIGINT",
}))
PY
)
unshare --net -- /usr/bin/python3 "$bench/runner.py" "$plan" >"$output/run.json"
perf report -i "$output/perf.data" --stdio --no-children --sort dso 2>/dev/null |
  grep -v '^#' | grep -v '^$' | head -n 20 >"$output/by-library.txt"
perf report -i "$output/perf.data" --stdio --no-children --sort comm,dso 2>/dev/null |
  grep -v '^#' | grep -v '^$' | head -n 30 >"$output/by-process.txt"
perf report -i "$output/perf.data" --stdio --no-children --sort dso,sym 2>/dev/null |
  grep -v '^#' | grep -v '^$' | head -n 40 >"$output/symbols.txt"
window=$(/usr/bin/python3 -c 'import json, sys
run = json.load(open(sys.argv[1]))
print("%.6f,%.6f" % (run["t0_ns"] / 1e9, run["paint_ns"] / 1e9) if "paint_ns" in run else "")' "$output/run.json")
if [ -n "$window" ]; then
  perf report -i "$output/perf.data" --stdio --no-children --sort comm,dso --time "$window" \
    2>/dev/null | grep -v '^#' | grep -v '^$' | head -n 30 >"$output/until-painted.txt"
fi
cat "$output/by-library.txt"
