#!/usr/bin/env python3
"""One bramil.exe at a time, under Wine against the stand-in WebView2
runtime (see rig.py, whose layout and journal these cases share): a second
launch brings the first window forward and ends; a launch that meets an
instance in its exit waits for it, or gives up on one that neither answers
nor goes. Run inside isolated.sh --display and own_wine_prefix.sh --unix.
    instance.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import os
import subprocess
import time

from rig import (Failed, Journal, Launch, Layout, check, close_and_wait,
                 install_runtime, nothing_left_running, probe, run_cases, run_road, sent_to)

# A second launch ends within this, its request answered; Wine's own start
# of a process is part of it.
HAND_OVER_LIMIT = 2.0
# Beyond this an instance that neither answers nor goes is given up on.
PATIENCE = 5.0
COVERS = []
FATAL_REPORT = "Bramil n'a pas pu démarrer: l'instance déjà ouverte ne répond pas"


def window_count(paths):
    status, out = probe(paths, "count")
    check(status == 0, "the windows could not be counted")
    return int(out.strip())


def window_state(paths):
    status, out = probe(paths, "state", "5000")
    check(status == 0, "no window of class bramil.host.window to look at")
    return dict(line.split(" ", 1) for line in out.splitlines())


def wait_for(description, condition, seconds):
    end = time.monotonic() + seconds
    while True:
        found = condition()
        if found:
            return found
        check(time.monotonic() < end, "waited %d s for %s" % (seconds, description))
        time.sleep(0.1)


class Holder:
    """A Windows process of the same session owning the launcher's mark, the
    named mutex, with no window: what an instance is once its window has
    gone and before its process has. It ends without letting the mutex go."""

    def __init__(self, paths, milliseconds):
        name = "Local\\" + paths["identifier"]
        self.process = subprocess.Popen(["wine", paths["probe"], "hold", name, str(milliseconds)],
                                        stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, WINEDEBUG="-all"))
        line = self.process.stdout.readline().strip()
        check(line == "held", "the test could not take the mark: %r" % line)

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def launch_again(layout, name):
    """bramil.exe once more from the same installation, its standard error
    kept apart."""
    stderr_path = layout.root.parent / ("%s.stderr.txt" % name)
    with open(stderr_path, "wb") as stderr:
        process = subprocess.Popen(["wine", str(layout.root / "bramil.exe")],
                                   env=dict(os.environ, WINEDEBUG="-all"),
                                   stdout=subprocess.DEVNULL, stderr=stderr)
    return process, stderr_path


def interpreter_starts(layout):
    return [line for line in layout.report.read_text().splitlines() if line.startswith("pid ")]


def case_second_launch(paths, work):
    layout, journal, launch = run_road(paths, work)
    check(journal.where("http_response", uri="http://127.0.0.1:8765/", status=200),
          "the first window does not show the companion")
    check(window_count(paths) == 1, "%d windows before the second launch" % window_count(paths))
    status, _ = probe(paths, "minimise", "5000")
    check(status == 0, "the window could not be minimised")
    wait_for("the window to be minimised", lambda: window_state(paths)["iconic"] == "yes", 10)
    # Wine leaves a minimised window the foreground one; another program's
    # window takes that from it, as the user turning to it would.
    cover = subprocess.Popen(["wine", paths["probe"], "cover", "60000"], stdout=subprocess.PIPE,
                             text=True, env=dict(os.environ, WINEDEBUG="-all"))
    COVERS.append(cover)
    check(cover.stdout.readline().strip() == "foreground", "the test's window did not come forward")
    before = window_state(paths)
    check(before["foreground"] == "no" and before["focus"] == "no",
          "the first window kept the foreground or the focus: %s" % before)
    focus_events = len(journal.where("focus_received"))

    started = time.monotonic()
    second, stderr_path = launch_again(layout, "second")
    try:
        status = second.wait(30)
    except subprocess.TimeoutExpired:
        second.kill()
        second.wait()
        raise Failed("the second launch still runs 30 s after it began")
    elapsed = time.monotonic() - started
    print("second launch ended after %.3f s with status %d" % (elapsed, status))
    check(status == 0, "the second launch ended with status %d: %s"
          % (status, stderr_path.read_text(errors="replace")))
    check(elapsed <= HAND_OVER_LIMIT, "the second launch took %.2f s" % elapsed)

    after = window_state(paths)
    print("minimised: %s, after the second launch: %s" % (before, after))
    check(after["iconic"] == "no", "the first window is still minimised")
    check(after["foreground"] == "yes", "the first window is not the foreground window")
    check(after["focus"] == "yes", "the keyboard focus is not in the first window")
    journal.wait("the engine's window to take the focus again",
                 lambda j: len(j.where("focus_received")) > focus_events, seconds=5)
    check(window_count(paths) == 1, "%d windows after the second launch" % window_count(paths))
    navigations = [c["uri"] for c in sent_to(journal)]
    check(navigations.count("http://127.0.0.1:8765/") == 1, "navigations %s" % navigations)
    check(len(interpreter_starts(layout)) == 1,
          "the interpreter started %d times" % len(interpreter_starts(layout)))

    cover = COVERS.pop()
    cover.kill()
    cover.wait()
    report = layout.interpreter_report()
    ended = close_and_wait(paths, launch, int(report["pid"][0]))
    check(ended["launcher"] == 0, "the first launch ended with status %s" % ended["launcher"])
    check(ended.get("interpreter") == "exit 1",
          "the interpreter ended with %r, not exit code 1" % ended.get("interpreter"))
    nothing_left_running()


def case_instance_ending(paths, work):
    install_runtime(paths["standin"], "HKLM")
    layout = Layout(paths, work)
    journal = Journal(work / "journal.jsonl")
    holder = Holder(paths, 2500)
    try:
        launch = Launch(paths, layout, journal)
        time.sleep(1.5)
        check(launch.process.poll() is None,
              "the launch ended with status %s while the mark was held" % launch.process.returncode)
        check(window_count(paths) == 0, "a window opened while the mark was held")
        check(layout.interpreter_report() is None, "an interpreter started while the mark was held")
        holder.process.wait(10)
        let_go = time.monotonic()
        journal.wait("the loading page", lambda j: j.calls("Navigate"), seconds=30)
        print("mark let go -> loading page asked for %.3f s" % (time.monotonic() - let_go))
        journal.wait("the companion's page", lambda j: j.where("http_response"), seconds=45)
        check(window_count(paths) == 1, "%d windows" % window_count(paths))
        check(len(interpreter_starts(layout)) == 1, "the interpreter did not start once")
        ended = close_and_wait(paths, launch)
        check(ended["launcher"] == 0, "the launch ended with status %s" % ended["launcher"])
    finally:
        holder.end()
    nothing_left_running()


def case_instance_silent(paths, work):
    install_runtime(paths["standin"], "HKLM")
    layout = Layout(paths, work)
    journal = Journal(work / "journal.jsonl")
    holder = Holder(paths, 60000)
    try:
        started = time.monotonic()
        launch = Launch(paths, layout, journal)
        status = launch.wait(PATIENCE + 15)
        elapsed = time.monotonic() - started
        check(status is not None, "the launch still runs %.0f s after it began" % elapsed)
        print("gave up after %.3f s with status %d" % (elapsed, status))
        check(status == 9, "exit status %s, not the fail-fast one (9)" % status)
        check(elapsed >= PATIENCE, "it gave up after %.2f s, before %.0f s" % (elapsed, PATIENCE))
        lines = [line for line in launch.stderr().splitlines() if line]
        check(lines == [FATAL_REPORT], "standard error holds %r" % launch.stderr())
        check(window_count(paths) == 0, "a window opened")
        check(layout.interpreter_report() is None, "an interpreter was started")
        check(not journal.where("call"), "the engine was started")
    finally:
        holder.end()
    nothing_left_running()


CASES = {
    "second_launch_brings_the_first_window_forward": case_second_launch,
    "a_launch_waits_for_an_instance_in_its_exit": case_instance_ending,
    "a_launch_gives_up_on_an_instance_that_neither_answers_nor_goes": case_instance_silent,
}


def end_covers():
    for cover in COVERS:
        cover.kill()
        cover.wait()


if __name__ == "__main__":
    run_cases(CASES, "bramil-instance.", end_also=end_covers)
