"""The launcher's window outlives its engine's page process, never shows an
error page of the engine's, and keeps to the companion through history. The companion is a small server of this script's
own on 127.0.0.1:8765; it starts once the loading page shows, so that the
window's history holds the loading page before the companion.
Usage: recovery.py <case> <bramil program>"""

import os
import signal
import subprocess
import sys
import time

from links import Site
from processes import descendants
from screen import (Geometry, Launcher, artifact_path, check, distance, grab_window, loading_state,
                    run_case, wait_until)

COMPANION_GREEN = (0x2E, 0x7D, 0x32)
NEXT_PAGE_BLUE = (0x15, 0x65, 0xC0)
# The companion's page: a click anywhere asks the service for /clic, the key
# B goes back in history; its second page goes back on a click.
PAGE = ("<!doctype html><html><body style='margin:0;background:#2e7d32;height:100vh'"
        " onclick=\"fetch('/clic')\" onkeydown=\"if (event.key == 'b') history.back()\">"
        "<a href='/suite' style='display:block;height:60px'>suite</a></body></html>")
NEXT_PAGE = ("<!doctype html><html><body style='margin:0;background:#1565c0;height:100vh'"
             " onclick='history.back()'></body></html>")


def page_processes(launcher):
    return [pid for pid, name in descendants(launcher.process.pid)
            if name.startswith("WebKitWebProces")]


def kill_page_processes(launcher):
    """What the OOM killer does to the engine's page process."""
    pids = wait_until(lambda: page_processes(launcher), 20, "the engine's page process")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    wait_until(lambda: not set(pids) & set(page_processes(launcher)), 10,
               "the page process to be gone")
    return pids


def wait_for_a_new_page_process(launcher, killed):
    """A dead view keeps its last frame on screen: only a page process of
    its own shows that the view was brought back."""
    wait_until(lambda: set(page_processes(launcher)) - set(killed), 10,
               "a new page process for the view")


class Window:
    def __init__(self, launcher):
        self.launcher = launcher
        self.geometry = Geometry(launcher.window)

    def colour(self):
        return grab_window(self.launcher.window).pixel(self.geometry.width // 2,
                                                       self.geometry.height - 20)

    def shows(self, colour, what, timeout=20):
        wait_until(lambda: distance(self.colour(), colour) <= 8, timeout, what)

    def keeps(self, colour, what, seconds=3):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            check(distance(self.colour(), colour) <= 8, f"the window no longer shows {what}")
            time.sleep(0.2)

    def click(self, y=None):
        y = self.geometry.height - 20 if y is None else y
        subprocess.run(["xdotool", "mousemove", str(self.geometry.x + self.geometry.width // 2),
                        str(self.geometry.y + y), "click", "1"], check=True)


def open_on_the_companion(program, answers, silent=()):
    launcher = Launcher(program)
    # The loading page first, then the companion.
    time.sleep(1.5)
    companion = Site(8765, answers, silent)
    window = Window(launcher)
    wait_until(lambda: "/" in companion.asked, 60, "the launcher to load the companion")
    window.shows(COMPANION_GREEN, "the companion's page")
    return launcher, companion, window


def check_closes_quietly(launcher):
    check(launcher.close() == 0, "the launcher did not end with status 0")
    written = "".join(launcher.errors)
    check(not written.strip(), f"the launcher wrote {written!r}")


def check_answers_a_click_then_closes_quietly(launcher, window, companion, after=""):
    """A click on the companion's page reaches its service; then the
    launcher closes quietly."""
    asked = companion.asked.count("/clic")
    window.click()
    wait_until(lambda: companion.asked.count("/clic") > asked, 10,
               "a click to reach the service" + after)
    check_closes_quietly(launcher)


def a_killed_page_process_is_replaced_and_the_companion_answers_clicks_again(program):
    launcher, companion, window = open_on_the_companion(program, {"/": (200, {}, PAGE)})
    try:
        kill_page_processes(launcher)
        wait_until(lambda: companion.asked.count("/") == 2, 10,
                   "the companion to be asked for again")
        window.shows(COMPANION_GREEN, "the companion's page again")
        check_answers_a_click_then_closes_quietly(launcher, window, companion)
    finally:
        launcher.end()


def a_page_process_that_stops_answering_is_ended_and_the_companion_comes_back(program):
    """The page's process is stopped, as a page stuck in a script would
    leave it: once the engine finds it unresponsive for a few seconds it is
    ended, and the companion's page comes back in a process of its own."""
    launcher, companion, window = open_on_the_companion(program, {"/": (200, {}, PAGE)})
    try:
        stopped = wait_until(lambda: page_processes(launcher), 20, "the engine's page process")
        started = time.monotonic()
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        # The engine waits for the page's answer to a key, and so finds it
        # unanswering (a click waits behind the pointer's move, which the
        # engine does not wait for).
        subprocess.run(["xdotool", "key", "a"], check=True)
        wait_until(lambda: set(page_processes(launcher)) - set(stopped), 20,
                   "a new page process for the view")
        wait_until(lambda: companion.asked.count("/") == 2, 10,
                   "the companion to be asked for again")
        window.shows(COMPANION_GREEN, "the companion's page again")
        check(time.monotonic() - started < 20, "the page took more than 20 s to come back")
        check(not set(stopped) & {pid for pid, _ in descendants(launcher.process.pid)},
              "the stopped page process was left behind")
        check_answers_a_click_then_closes_quietly(launcher, window, companion)
    finally:
        launcher.end()


# A click sets the page in a script that never returns.
LOOPING_PAGE = ("<!doctype html><html><body style='margin:0;background:#2e7d32;height:100vh'"
                " onclick='while (true) {}'></body></html>")


def ended_by_the_session(launcher):
    launcher.process.send_signal(signal.SIGTERM)
    return launcher.process.wait(timeout=30)


ENDINGS = {"closing_the_window": Launcher.close, "ending_the_session": ended_by_the_session}


def no_engine_process_outlives_the_launcher(program, ending):
    """Whatever the page is doing, caught in a script here, every process
    of the engine's (page, network) has gone within a second of the
    launcher's exit."""
    launcher, _, window = open_on_the_companion(program, {"/": (200, {}, LOOPING_PAGE)})
    try:
        engine = [pid for pid, name in descendants(launcher.process.pid) if name.startswith("WebKit")]
        check(len(engine) >= 2, f"the engine's processes are {engine}")
        window.click()
        time.sleep(1)
        check(ENDINGS[ending](launcher) == 0, "the launcher did not end with status 0")
        time.sleep(1)
        left = [pid for pid in engine if running(pid)]
        check(not left, f"the engine's processes {left} outlived the launcher by a second")
    finally:
        launcher.end()
        for pid in engine:
            if running(pid):
                os.kill(pid, signal.SIGKILL)


def running(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def history_never_takes_the_window_back_to_the_loading_page(program):
    """Back from the companion's first page (a script's history.back(), as the
    context menu's Back and Alt+Left do) is refused; back from its second
    page to its first still works."""
    answers = {"/": (200, {}, PAGE), "/suite": (200, {}, NEXT_PAGE)}
    launcher, companion, window = open_on_the_companion(program, answers)
    try:
        window.click(30)
        window.shows(NEXT_PAGE_BLUE, "the companion's second page")
        window.click()
        window.shows(COMPANION_GREEN, "the companion's first page after Back within it")
        window.click()
        for keys in ("b", "b", "alt+Left"):
            subprocess.run(["xdotool", "key", keys], check=True)
            window.keeps(COMPANION_GREEN, f"the companion after {keys}")
        check_answers_a_click_then_closes_quietly(launcher, window, companion, " after Back")
    finally:
        launcher.end()


# The companion's page with a way to a load that fails: a link, or a
# script's navigation, at its top.
FAILING_PAGE = ("<!doctype html><html><body style='margin:0;background:#2e7d32;height:100vh'"
                " onclick=\"fetch('/clic')\"><a href='%s' %s"
                " style='display:block;height:60px'>ailleurs</a></body></html>")
BY_SCRIPT = "onclick=\"location.href=this.href; event.stopPropagation(); return false\""

# Each way a load of the companion's own fails where the engine would show
# an error page of its own: where the page goes, whether a script takes it
# there, and how the service answers.
FAILED_LOADS = {
    "a_redirect_loop": ("/boucle", False, {"/boucle": (302, {"Location": "/boucle"}, "")}, ()),
    "a_connection_closed_without_an_answer": ("/sans-reponse", False, {}, ("/sans-reponse",)),
    "a_script_into_a_connection_closed_without_an_answer":
        ("/sans-reponse", True, {}, ("/sans-reponse",)),
}


def a_failed_load_goes_back_to_the_companion_page_that_loaded(program, case):
    target, by_script, answers, silent = FAILED_LOADS[case]
    page = FAILING_PAGE % (target, BY_SCRIPT if by_script else "")
    launcher, companion, window = open_on_the_companion(
        program, dict(answers, **{"/": (200, {}, page)}), silent)
    try:
        window.click(30)
        wait_until(lambda: target in companion.asked, 10, f"the page to ask for {target}")
        wait_until(lambda: companion.asked.count("/") == 2, 20,
                   "the companion's page to be asked for again")
        window.shows(COMPANION_GREEN, "the companion's page again")
        window.keeps(COMPANION_GREEN, "the companion's page", seconds=2)
        check_answers_a_click_then_closes_quietly(launcher, window, companion)
    finally:
        launcher.end()


def with_the_service_gone_a_click_leads_to_the_failure_message(program):
    """After the hand-over the service stops answering; a link followed
    then fails, and so does the page it was on: the window tells the user
    what to do on the loading page's failure state."""
    page = FAILING_PAGE % ("/suite", "")
    launcher, companion, window = open_on_the_companion(program, {"/": (200, {}, page)})
    try:
        companion.close()
        window.click(30)
        image = wait_until(lambda: (lambda grabbed: grabbed if loading_state(grabbed) == "echec"
                                    else None)(grab_window(launcher.window)),
                           20, "the loading page's failure message")
        image.save_png(artifact_path("service-parti.echec.png"))
        time.sleep(2)
        check(loading_state(grab_window(launcher.window)) == "echec",
              "the window did not keep the failure message")
        check_closes_quietly(launcher)
    finally:
        launcher.end()


def a_loading_page_that_stops_answering_still_hands_over_to_the_companion(program):
    """The loading page's process is stopped before the companion answers,
    as a page stuck in a script would leave it: the hand-over, which the
    page cannot run itself, is carried out all the same, and the companion
    shows and answers clicks."""
    launcher = Launcher(program)
    stopped = []
    try:
        window = Window(launcher)
        time.sleep(1.5)
        stopped = wait_until(lambda: page_processes(launcher), 20, "the engine's page process")
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        companion = Site(8765, {"/": (200, {}, PAGE)})
        wait_until(lambda: "/" in companion.asked, 30, "the launcher to load the companion")
        window.shows(COMPANION_GREEN, "the companion's page", timeout=30)
        check_answers_a_click_then_closes_quietly(launcher, window, companion)
    finally:
        launcher.end()
        for pid in stopped:
            if running(pid):
                os.kill(pid, signal.SIGKILL)


CASES = {
    "a_killed_page_process_is_replaced_and_the_companion_answers_clicks_again":
        a_killed_page_process_is_replaced_and_the_companion_answers_clicks_again,
    "history_never_takes_the_window_back_to_the_loading_page":
        history_never_takes_the_window_back_to_the_loading_page,
    "with_the_service_gone_a_click_leads_to_the_failure_message":
        with_the_service_gone_a_click_leads_to_the_failure_message,
    "a_page_process_that_stops_answering_is_ended_and_the_companion_comes_back":
        a_page_process_that_stops_answering_is_ended_and_the_companion_comes_back,
    "a_loading_page_that_stops_answering_still_hands_over_to_the_companion":
        a_loading_page_that_stops_answering_still_hands_over_to_the_companion,
}
CASES.update({f"{ending}_leaves_no_engine_process_behind_a_page_caught_in_a_script":
              lambda program, ending=ending: no_engine_process_outlives_the_launcher(
                  program, ending)
              for ending in ENDINGS})
CASES.update({f"{case}_leads_back_to_the_companion_page_that_loaded":
              lambda program, case=case: a_failed_load_goes_back_to_the_companion_page_that_loaded(
                  program, case)
              for case in FAILED_LOADS})

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
