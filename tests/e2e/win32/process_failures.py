#!/usr/bin/env python3
"""The window outlives its engine's process failures: the real bramil.exe
under Wine against the stand-in runtime, whose processes the test makes fail
through the stand-in's command file, on the same rig as the road.
    process_failures.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import socket
import time

from rig import (COMPANION, PRIVATE_ORIGIN, Journal, Launch, Layout, check, close_and_wait,
                 describe_window, install_runtime, nothing_left_running, run_cases, run_road,
                 sent_to, text_of)
from service import FAILURE_MARK
from wine import windows_path

LOADING_PAGE = PRIVATE_ORIGIN + "/index.html"



class Commands:
    """The stand-in's command file: each line appended is played once."""

    def __init__(self, work):
        self.path = work / "commands.txt"
        self.path.write_text("")

    def environment(self):
        return {"BRAMIL_STANDIN_COMMANDS": windows_path(self.path)}

    def send(self, *lines):
        with open(self.path, "a", encoding="utf-8") as file:
            file.write("".join(line + "\n" for line in lines))


def navigations(journal):
    return [c["uri"] for c in sent_to(journal)]


def wait_navigations(journal, expected, seconds=20):
    journal.wait("navigations %s" % expected, lambda j: navigations(j) == expected, seconds=seconds)


def loaded(journal, uri):
    return journal.where("navigation_completed", uri=uri, success=True)


def shows_the_failure_message(journal, loads):
    """The loading page has loaded for the `loads`th time, and the failure
    mark reached it, in a page whose process lives."""
    back = journal.wait("the loading page in its failure state",
                        lambda j: loaded(j, LOADING_PAGE)[loads - 1:])
    marked = journal.wait("the failure mark on it", lambda j: j.where("script_completed",
                                                                       script=FAILURE_MARK))
    check(marked[-1]["sequence"] > back[0]["sequence"], "the mark came before the page")
    check(not journal.where("script_lost"), "a script went to a dead page")


def companion_up(paths, work):
    commands = Commands(work)
    layout, journal, launch = run_road(paths, work, commands.environment())
    journal.wait("the companion's page to complete", lambda j: loaded(j, COMPANION))
    return commands, layout, journal, launch


def loading_page_up(paths, work, serve_after):
    """The launcher on its loading page, with a service that answers
    `serve_after` ms after it starts."""
    install_runtime(paths["standin"], "HKLM")
    commands = Commands(work)
    layout = Layout(paths, work)
    (layout.root / "py.behaviour").write_text("report %s\nserve-after %d %s\n" % (
        windows_path(layout.report), serve_after, windows_path(layout.served)))
    journal = Journal(work / "journal.jsonl")
    launch = Launch(paths, layout, journal, commands.environment())
    journal.wait("the loading page", lambda j: loaded(j, LOADING_PAGE))
    return commands, layout, journal, launch


def served(layout):
    return layout.served.read_text().splitlines() if layout.served.exists() else []


def end_cleanly(paths, layout, journal, launch):
    """The launcher closes as ever, stops the service it started, and the
    engine's objects are all released."""
    report = layout.interpreter_report()
    ended = close_and_wait(paths, launch, int(report["pid"][0]))
    check(ended["launcher"] == 0, "the launcher ended with status %s" % ended["launcher"])
    check(ended.get("interpreter") == "exit 1",
          "the service ended with %r, not stopped by the launcher" % ended.get("interpreter"))
    nothing_left_running()
    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    exits = journal.where("exit")
    check(len(exits) == 1 and exits[0]["referenced_by_host"] == [] and
          exits[0]["host_objects_held"] == [], "references left at exit: %s" % exits)


def page_process_fails(kind):
    """After the hand-over the page's process dies or hangs: the window asks
    for the companion again, in the same web view, and the companion answers."""
    def run(paths, work):
        commands, layout, journal, launch = companion_up(paths, work)
        commands.send("fail " + kind)
        wait_navigations(journal, [LOADING_PAGE, COMPANION, COMPANION])
        journal.wait("the companion to be asked for again", lambda j: len(served(layout)) == 2)
        journal.wait("the companion's page to complete again", lambda j: len(loaded(j, COMPANION)) == 2)
        check(len(journal.where("environment_created")) == 1, "the engine was made again")
        check(len({c["id"] for c in journal.calls("Navigate")}) == 1, "the web view was replaced")
        check(not journal.calls("Close"), "the controller was closed")
        end_cleanly(paths, layout, journal, launch)
    return run


def case_page_process_dies_on_a_sub_page(paths, work):
    """The user followed a link of the companion to another of its pages:
    the window brings back that page, not the one the launcher sent it to."""
    commands, layout, journal, launch = companion_up(paths, work)
    sub_page = COMPANION + "suite?vue=2"
    commands.send("link " + sub_page)
    journal.wait("the sub-page", lambda j: loaded(j, sub_page))
    commands.send("fail render_process_exited")
    wait_navigations(journal, [LOADING_PAGE, COMPANION, sub_page])
    journal.wait("the sub-page back", lambda j: len(loaded(j, sub_page)) == 2)
    check(served(layout)[1:] == ["GET /suite?vue=2 HTTP/1.1"] * 2, "served %s" % served(layout))
    end_cleanly(paths, layout, journal, launch)


def case_loading_page_fails_without_service(paths, work):
    """With no service ever, the loading page's process dies before the
    minute and after it: the page is loaded again each time, and the failure
    mark, evaluated at the minute, is evaluated again on the page once it is
    back, not lost with the dead one."""
    install_runtime(paths["standin"], "HKLM")
    commands = Commands(work)
    layout = Layout(paths, work, with_script=False)
    journal = Journal(work / "journal.jsonl")
    launch = Launch(paths, layout, journal, commands.environment())
    first = journal.wait("the loading page", lambda j: loaded(j, LOADING_PAGE))
    commands.send("fail render_process_exited")
    wait_navigations(journal, [LOADING_PAGE] * 2)
    journal.wait("the loading page back", lambda j: len(loaded(j, LOADING_PAGE)) == 2)
    check(not journal.calls("ExecuteScript"), "a script was evaluated before the minute")
    marked = journal.wait("the failure mark", lambda j: j.calls("ExecuteScript"), seconds=90)
    waited = marked[0]["milliseconds"] - first[0]["milliseconds"]
    check(waited > 59000, "the failure mark came %d ms after the page, not at the minute" % waited)

    commands.send("fail render_process_exited")
    wait_navigations(journal, [LOADING_PAGE] * 3)
    back = journal.wait("the loading page back again", lambda j: loaded(j, LOADING_PAGE)[2:])
    again = journal.wait("the failure mark again", lambda j: j.calls("ExecuteScript")[1:])
    check([s["script"] for s in journal.calls("ExecuteScript")] == [FAILURE_MARK] * 2,
          "scripts evaluated: %s" % journal.calls("ExecuteScript"))
    check(again[0]["sequence"] > back[0]["sequence"],
          "the failure mark was evaluated again before the page was back")
    journal.wait("the mark to reach the page", lambda j: len(j.where("script_completed")) == 2)
    check(not journal.where("script_lost"), "a script went to a dead page")
    check(layout.interpreter_report() is None, "an interpreter was started")
    close_and_wait(paths, launch)
    nothing_left_running()


def case_browser_process_exits(paths, work):
    """After the hand-over the browser process dies, and every web view with
    it: the host lets go of all of the dead engine, then makes a new
    environment and controller in the same window, set up as the first, and
    shows the companion there."""
    commands, layout, journal, launch = companion_up(paths, work)
    old_view = journal.calls("Navigate")[0]["id"]
    commands.send("fail browser_process_exited")
    journal.wait("a new controller", lambda j: len(j.where("controller_created")) == 2)
    journal.wait("the companion in the new web view", lambda j: len(loaded(j, COMPANION)) == 2)
    journal.wait("the companion to be asked for again", lambda j: len(served(layout)) == 2)

    check(len(journal.where("environment_created")) == 2, "no new environment was made")
    at_export = journal.where("referenced_at_export")
    check(len(at_export) == 2 and at_export[1]["referenced_by_host"] == [] and
          at_export[1]["host_objects_held"] == [],
          "the dead engine was still held when a new one was asked for: %s" % at_export[1:])
    closes = journal.calls("Close")
    check(len(closes) == 1 and closes[0]["already_closed"], "the dead controller was closed %s" % closes)
    new_views = {c["id"] for c in journal.calls("Navigate")} - {old_view}
    check(len(new_views) == 1 and navigations(journal) == [LOADING_PAGE, COMPANION, COMPANION],
          "navigations %s" % navigations(journal))
    # The new web view is set up as the first: settings, handlers, content.
    for method in ("put_IsWebMessageEnabled", "put_AreHostObjectsAllowed",
                   "AddWebResourceRequestedFilter"):
        check(len(journal.calls(method)) == 2, "%s called %d times" % (method, len(journal.calls(method))))
    failed_at = journal.where("command", kind="fail")[0]["sequence"]
    for event in ("NavigationStarting", "NewWindowRequested", "WebResourceRequested", "ProcessFailed",
                  "NavigationCompleted"):
        added = [e["sequence"] > failed_at for e in journal.where("add_handler", handler=event)]
        check(added and added.count(True) == added.count(False),
              "%s handlers not added again as for the first web view: %s" % (event, added))
    end_cleanly(paths, layout, journal, launch)


def failures_in_a_row(kind):
    """Two failures of the page's process at once, then two more: three
    restorations at most in the minute; the fourth failure shows the loading
    page in its failure state, in the same web view, and the launcher still
    closes cleanly and stops the service."""
    def run(paths, work):
        commands, layout, journal, launch = companion_up(paths, work)
        commands.send("fail " + kind, "fail " + kind)
        wait_navigations(journal, [LOADING_PAGE] + [COMPANION] * 3)
        journal.wait("the companion back", lambda j: len(loaded(j, COMPANION)) >= 2)
        commands.send("fail " + kind)
        wait_navigations(journal, [LOADING_PAGE] + [COMPANION] * 4)
        journal.wait("the companion back", lambda j: len(loaded(j, COMPANION)) >= 3)
        commands.send("fail " + kind)
        journal.wait("the fourth failure", lambda j: len(j.where("process_failed")) == 4)
        wait_navigations(journal, [LOADING_PAGE] + [COMPANION] * 4 + [LOADING_PAGE])
        shows_the_failure_message(journal, 2)
        check(len(served(layout)) == 4, "the companion was asked for %d times" % len(served(layout)))
        check(len({c["id"] for c in journal.calls("Navigate")}) == 1, "the web view was replaced")
        end_cleanly(paths, layout, journal, launch)
    return run


def case_hand_over_waits_for_the_page(paths, work):
    """The service comes while the loading page is being loaded again after
    its process died: the hand-over asked for meanwhile waits until the page
    is back, then is carried out."""
    commands, layout, journal, launch = loading_page_up(paths, work, 3000)
    commands.send("slow_loads 8000", "fail render_process_exited")
    wait_navigations(journal, [LOADING_PAGE] * 2)
    end = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", 8765), timeout=1).close()
            break
        except OSError:
            check(time.monotonic() < end, "the service never answered")
            time.sleep(0.1)
    time.sleep(1)
    check(len(loaded(journal, LOADING_PAGE)) == 1 and navigations(journal) == [LOADING_PAGE] * 2,
          "the page was back, or the window went on, before the service answered: %s"
          % navigations(journal))
    back = journal.wait("the loading page back", lambda j: loaded(j, LOADING_PAGE)[1:], seconds=20)
    wait_navigations(journal, [LOADING_PAGE, LOADING_PAGE, COMPANION])
    check(sent_to(journal)[2]["sequence"] > back[0]["sequence"],
          "the hand-over was carried out before the page was back")
    journal.wait("the companion", lambda j: loaded(j, COMPANION), seconds=30)
    end_cleanly(paths, layout, journal, launch)


def case_a_loading_page_caught_in_a_script_still_hands_over(paths, work):
    """The loading page is caught in a script of its own when the service
    answers: the hand-over the page would run itself is left unanswered, so
    the host sends the window on by a navigation of its own 3 s later, and
    the companion shows; the script's late failure changes nothing."""
    commands, layout, journal, launch = loading_page_up(paths, work, 5000)
    commands.send("caught_in_script")
    journal.wait("the page to be caught", lambda j: j.where("command", kind="caught_in_script"))
    check(not layout.served.exists(), "the service answered before the page was caught")
    wait_navigations(journal, [LOADING_PAGE, COMPANION, COMPANION], seconds=30)
    asked, sent = sent_to(journal)[1:]
    check(asked["method"] == "ExecuteScript" and sent["method"] == "Navigate",
          "the window was sent on by %s" % [asked, sent])
    check(journal.where("script_waiting", script=asked["script"]), "the page answered its script")
    waited = sent["milliseconds"] - asked["milliseconds"]
    check(2900 <= waited < 10000, "the window was sent on %d ms after the page was asked" % waited)
    journal.wait("the companion", lambda j: loaded(j, COMPANION), seconds=30)
    journal.wait("the script's late failure", lambda j: j.where("script_lost", script=asked["script"]))
    time.sleep(1)
    check(navigations(journal) == [LOADING_PAGE, COMPANION, COMPANION],
          "navigations %s" % navigations(journal))
    end_cleanly(paths, layout, journal, launch)


def case_browser_exits_four_times(paths, work):
    """Past three new engines in the minute, a fourth browser exit still
    gets one, for the loading page in its failure state: never an empty
    window."""
    commands, layout, journal, launch = companion_up(paths, work)
    for exit in range(1, 5):
        commands.send("fail browser_process_exited")
        journal.wait("controller %d" % (exit + 1),
                     lambda j: len(j.where("controller_created")) == exit + 1)
        if exit < 4:
            journal.wait("the companion back", lambda j: len(loaded(j, COMPANION)) == exit + 1)
    wait_navigations(journal, [LOADING_PAGE] + [COMPANION] * 4 + [LOADING_PAGE])
    shows_the_failure_message(journal, 2)
    check(len(served(layout)) == 4, "the companion was asked for %d times" % len(served(layout)))
    end_cleanly(paths, layout, journal, launch)


def recreation_fails(part):
    """The browser process dies and the new environment or controller fails
    (twice, so that Microsoft's loader or the host's own retry does not mend
    it): the engine is made once more, for the loading page in its failure
    state, in a web view that lives."""
    def run(paths, work):
        commands, layout, journal, launch = companion_up(paths, work)
        commands.send("fail_%ss 2" % part, "fail browser_process_exited")
        journal.wait("the failures", lambda j: len(j.where("%s_failed" % part)) == 2)
        journal.wait("a new controller", lambda j: len(j.where("controller_created")) == 2)
        wait_navigations(journal, [LOADING_PAGE, COMPANION, LOADING_PAGE])
        shows_the_failure_message(journal, 2)
        check(len(served(layout)) == 1, "the companion was asked for %d times" % len(served(layout)))
        end_cleanly(paths, layout, journal, launch)
    return run


def case_no_engine_can_be_made(paths, work):
    """The browser process dies and no engine can be made again: the
    window, without a web view, says what the loading page's failure state
    says, in the system's own text, and still closes cleanly."""
    commands, layout, journal, launch = companion_up(paths, work)
    commands.send("fail_controllers 4", "fail browser_process_exited")
    journal.wait("four failed controllers", lambda j: len(j.where("controller_failed")) == 4)
    texts = journal.wait("the failure text", lambda j: [
        c for c in describe_window(paths)["children"] if c[0] == "Static"])
    said = text_of(texts[0][4])
    check(said.startswith("Bramil n'arrive pas à se réveiller") and "Ferme Bramil et rouvre-le." in said,
          "the window says %r" % said)
    check(texts[0][3] == "visible" and int(texts[0][1]) > 0 and int(texts[0][2]) > 0,
          "the text is not shown: %s" % texts)
    check(navigations(journal) == [LOADING_PAGE, COMPANION], "navigations %s" % navigations(journal))
    end_cleanly(paths, layout, journal, launch)


# Processes the runtime starts again itself, or that only take frames with
# them: the host leaves the page alone.
OTHER_PROCESSES = ("frame_render_process_exited", "utility_process_exited",
                   "sandbox_helper_process_exited", "gpu_process_exited",
                   "ppapi_plugin_process_exited", "ppapi_broker_process_exited",
                   "unknown_process_exited")


def case_other_processes(paths, work):
    commands, layout, journal, launch = companion_up(paths, work)
    commands.send(*("fail " + kind for kind in OTHER_PROCESSES))
    journal.wait("every failure", lambda j: len(j.where("process_failed")) == len(OTHER_PROCESSES))
    time.sleep(3)
    check(navigations(journal) == [LOADING_PAGE, COMPANION], "navigations %s" % navigations(journal))
    check(len(journal.where("environment_created")) == 1, "the engine was made again")
    check(not journal.calls("Close"), "the controller was closed")
    end_cleanly(paths, layout, journal, launch)


CASES = {
    "render_process_exited_after_the_hand_over": page_process_fails("render_process_exited"),
    "render_process_unresponsive_after_the_hand_over": page_process_fails("render_process_unresponsive"),
    "page_process_dies_on_a_sub_page": case_page_process_dies_on_a_sub_page,
    "loading_page_fails_without_service": case_loading_page_fails_without_service,
    "browser_process_exits_after_the_hand_over": case_browser_process_exits,
    "four_failures_in_a_row": failures_in_a_row("render_process_exited"),
    "four_unresponsive_pages_in_a_row": failures_in_a_row("render_process_unresponsive"),
    "browser_exits_four_times": case_browser_exits_four_times,
    "recreation_fails_in_its_environment": recreation_fails("environment"),
    "recreation_fails_in_its_controller": recreation_fails("controller"),
    "no_engine_can_be_made": case_no_engine_can_be_made,
    "hand_over_waits_for_the_page": case_hand_over_waits_for_the_page,
    "a_loading_page_caught_in_a_script_still_hands_over":
        case_a_loading_page_caught_in_a_script_still_hands_over,
    "other_processes_leave_the_page_alone": case_other_processes,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-process-failures.")
