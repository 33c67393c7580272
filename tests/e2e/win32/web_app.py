#!/usr/bin/env python3
"""The companion as a web application in the Windows window, against the
stand-in runtime on the road's rig: its own new windows, in the same
environment with a controller each, the page asked before the window
closes, and the engine's own permission prompt left to the engine.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    web_app.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import time

from links import shell_recorder
from rig import (CLOSE_ADDRESS, COMPANION, check, close_window, nothing_left_running, probe,
                 run_cases, run_road, text_of)
from wine import windows_path

TITLE = "Bramil – compagnon bienveillant"
# The page of the stand-in companion, whatever its address.
PAGE_TITLE = "companion"
OTHER_ORIGIN = "http://ailleurs.invalid/depuis-la-fenetre"


def windows(paths):
    """(title, inner width, inner height) of each window of the launcher's class."""
    status, out = probe(paths, "titles")
    check(status == 0, "the launcher's windows could not be listed")
    found = []
    for line in out.splitlines():
        _, title, width, height = line.split(" ")
        found.append((text_of(title), int(width), int(height)))
    return sorted(found)


class Commands:
    """The stand-in's command file, played on its newest controller still open."""

    def __init__(self, work):
        self.path = work / "commands.txt"
        self.path.write_text("")

    def play(self, *lines):
        with open(self.path, "a") as file:
            file.write("".join(line + "\n" for line in lines))


def case_page_windows_open_in_the_application(paths, work):
    """Windows the companion's page opens to its own origin (window.open with
    an address, a link with target=_blank, an empty window.open whose
    location the page then sets) are windows of the launcher: each a web
    view of a controller of its own in the environment of the main window,
    given to the engine as the page's new window, titled after its page and
    as large as the main window; one to another origin goes to the shell.
    A page's window closes by its page's window.close() and the application
    goes on; closing the main window closes the others, and every engine
    object is released."""
    shell_asked = shell_recorder(paths, work, ("http", "https"))
    actions = work / "actions.txt"
    opened = [COMPANION + "fenetre", COMPANION + "lien", "about:blank"]
    actions.write_text("window_open %s\nnew_window %s\nwindow_open %s\n"
                       "window_open http://ailleurs.invalid/popup\n" % tuple(opened))
    commands = Commands(work)
    layout, journal, launch = run_road(paths, work, {
        "BRAMIL_STANDIN_PAGE_ACTIONS": windows_path(actions),
        "BRAMIL_STANDIN_COMMANDS": windows_path(commands.path)})
    journal.wait("the page's windows", lambda j: len(j.where("page_window_given")) == 3, 30)
    journal.wait("the other origin's window", lambda j: shell_asked(), 30)
    answers = {e["uri"]: (e["handled"], e["new_window"]) for e in journal.where("new_window_answered")}
    check(answers == {**{uri: (True, True) for uri in opened},
                      "http://ailleurs.invalid/popup": (True, False)},
          "new windows were answered %s" % answers)
    given = journal.where("page_window_given")
    for window in given:
        check(window["engine_s_own"] and window["same_environment"] and window["own_controller"]
              and window["unused"],
              "the page's window %s was not a new web view of its own in the main window's "
              "environment" % window)
    check(len({window["web_view"] for window in given}) == 3, "the page's windows share a web view")
    check(len(journal.where("controller_created")) == 4, "not one controller for each window")
    check(not journal.where("popup_opened"), "the engine opened a popup of its own")
    check(shell_asked() == ["http://ailleurs.invalid/popup"], "the shell was handed %s" % shell_asked())

    # The empty window goes where its opener sends it, and keeps to the
    # same rule as the main window.
    commands.play("script %svide" % COMPANION, "link %s" % OTHER_ORIGIN)
    journal.wait("the empty window's page",
                 lambda j: j.where("http_response", uri=COMPANION + "vide"), 20)
    journal.wait("the other origin from the page's window",
                 lambda j: len(shell_asked()) == 2, 20)
    check(shell_asked()[1] == OTHER_ORIGIN, "the shell was handed %s" % shell_asked())
    answered = {e["uri"]: e for e in journal.where("navigation_answered")}
    for uri in (COMPANION + "fenetre", COMPANION + "lien", COMPANION + "vide"):
        check(uri in answered and not answered[uri]["cancel"], "no window showed %s" % uri)
    check(answered[OTHER_ORIGIN]["cancel"] and answered[OTHER_ORIGIN]["source"] == COMPANION + "vide",
          "the page's window left for %s" % OTHER_ORIGIN)

    journal.wait("the pages' titles", lambda j: len(j.where("title_changed")) == 4, 20)
    time.sleep(1)
    shown = windows(paths)
    main = [window for window in shown if window[0] == TITLE]
    check(len(main) == 1, "the main window is not titled %r among %s" % (TITLE, shown))
    check(shown.count((PAGE_TITLE, main[0][1], main[0][2])) == 3,
          "the windows are %s, not the main window and three of its size titled %r"
          % (shown, PAGE_TITLE))

    commands.play("close_window")
    journal.wait("the page to close its window",
                 lambda j: j.where("window_close_requested"), 20)
    end = time.monotonic() + 20
    while len(windows(paths)) != 3 and time.monotonic() < end:
        time.sleep(0.2)
    check(len(windows(paths)) == 3, "window.close() left the windows %s" % windows(paths))
    check(launch.process.poll() is None, "the launcher ended with its page's window")

    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    status, _ = probe(paths, "close", "5000", TITLE)
    check(status == 0, "the main window could not be sent WM_CLOSE")
    check(launch.wait(20) is not None, "the launcher still runs 20 s after the main window's close")
    nothing_left_running()
    closes = journal.calls("Close")
    check(len(closes) == 4 and not any(c["already_closed"] for c in closes),
          "the controllers were closed %s" % closes)
    exits = journal.where("exit")
    check(exits and exits[0]["referenced_by_host"] == [] and exits[0]["host_objects_held"] == [],
          "the engine's objects were not all released: %s" % exits)


def case_closing_asks_the_page(paths, work):
    """The user's close asks the page, through a navigation of the host's
    own that the page's beforeunload may hold back: the user who stays keeps
    the window, and the controller is not closed; the user who leaves closes
    it, the host's navigation cancelled as it starts and never shown."""
    commands = Commands(work)
    _, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_COMMANDS": windows_path(commands.path)})
    for answer in ("stay", "leave"):
        commands.play("beforeunload " + answer)
        journal.wait("the page's beforeunload handler",
                     lambda j: j.where("command", kind="beforeunload", argument=answer), 20)
        close_window(paths)
        journal.wait("the page to be asked",
                     lambda j: j.where("beforeunload_asked", answer=answer), 20)
        if answer == "stay":
            time.sleep(2)
            check(launch.process.poll() is None, "the window closed though the user stayed")
            check(not journal.calls("Close"), "the controller was closed though the user stayed")
            check(not journal.where("navigation_starting", uri=CLOSE_ADDRESS),
                  "the host's navigation started though the user stayed")
    check(launch.wait(20) is not None, "the launcher still runs 20 s after the user left")
    asked = [e["uri"] for e in journal.where("beforeunload_asked")]
    check(asked == [CLOSE_ADDRESS] * 2, "the page was asked by navigations to %s" % asked)
    answered = journal.where("navigation_answered", uri=CLOSE_ADDRESS)
    check(len(answered) == 1 and answered[0]["cancel"] and answered[0]["source"] == COMPANION,
          "the host's navigation was answered %s" % answered)
    check(len(journal.calls("Close")) == 1, "the controller was not closed once")
    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    nothing_left_running()


def case_the_page_closing_itself_closes_the_application(paths, work):
    """window.close() from the companion's first page, which the engine
    allows since that page is the window's whole history (the loading page
    handed over in its own place), closes the application as the close
    button does, without asking the page again: status 0, and nothing left
    running."""
    commands = Commands(work)
    _, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_COMMANDS": windows_path(commands.path)})
    journal.wait("the companion's page", lambda j: j.where("navigation_completed", uri=COMPANION,
                                                           success=True))
    commands.play("close_window")
    journal.wait("the page to close its window", lambda j: j.where("window_close_requested"), 20)
    status = launch.wait(20)
    check(status is not None, "the launcher still runs 20 s after window.close()")
    check(status == 0, "the launcher ended with status %s after window.close()" % status)
    check(not journal.where("window_close_refused"), "the engine refused the page's close")
    check(not journal.where("navigation_starting", uri=CLOSE_ADDRESS),
          "the page that closed itself was asked again")
    nothing_left_running()


def case_a_page_with_history_may_not_close_its_window(paths, work):
    """Once the user has followed a link of the companion's, the window's
    history holds two pages, and the engine refuses the page's
    window.close() on either of them, as a browser does: the window stays,
    and its close button still closes it."""
    commands = Commands(work)
    _, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_COMMANDS": windows_path(commands.path)})
    next_page = COMPANION + "suite"
    for steps, shown, loads in ((["link " + next_page], next_page, 1), (["back"], COMPANION, 2)):
        commands.play(*steps)
        journal.wait(shown, lambda j: len(j.where("navigation_completed", uri=shown,
                                                  success=True)) == loads, 20)
        refused = len(journal.where("window_close_refused"))
        commands.play("close_window")
        journal.wait("the engine to refuse the close on " + shown,
                     lambda j: len(j.where("window_close_refused", history=2)) == refused + 1, 20)
    time.sleep(1)
    check(launch.process.poll() is None, "the launcher ended on a refused window.close()")
    check(not journal.where("window_close_requested"), "the engine let the page close its window")
    check(probe(paths, "close", "5000", TITLE)[0] == 0, "the main window could not be sent WM_CLOSE")
    status = launch.wait(20)
    check(status == 0, "the launcher ended with status %s after its close" % status)
    nothing_left_running()


PERMISSIONS = ["microphone", "camera", "geolocation", "notifications", "clipboard_read"]


def case_permissions_are_left_to_the_engine_s_prompt(paths, work):
    """The companion's requests for the microphone, the camera, the
    location, notifications and the clipboard are left to WebView2, which
    asks the user in its own prompt and remembers the answer for the origin:
    the launcher has no handler that could grant one, in the main window or
    a window its page opened."""
    actions = work / "actions.txt"
    actions.write_text("".join("permission %s\n" % kind for kind in PERMISSIONS) +
                       "window_open %sfenetre\n" % COMPANION)
    commands = Commands(work)
    _, journal, launch = run_road(paths, work, {
        "BRAMIL_STANDIN_PAGE_ACTIONS": windows_path(actions),
        "BRAMIL_STANDIN_COMMANDS": windows_path(commands.path)})
    journal.wait("the page's window", lambda j: j.where("http_response", uri=COMPANION + "fenetre"), 30)
    commands.play(*("permission %s" % kind for kind in PERMISSIONS))
    journal.wait("the page's window to ask",
                 lambda j: len(j.where("permission_answered")) == 2 * len(PERMISSIONS), 20)
    answered = journal.where("permission_answered")
    check([e["permission"] for e in answered] == PERMISSIONS * 2,
          "the permissions asked were %s" % answered)
    check(all(e["engine_asks"] and e["handlers"] == 0 for e in answered),
          "a permission was not left to the engine's prompt: %s" % answered)
    check({e["uri"] for e in answered} == {COMPANION, COMPANION + "fenetre"},
          "the permissions were asked by %s" % {e["uri"] for e in answered})
    check(not journal.where("add_handler", handler="PermissionRequested"),
          "the launcher listens to the permissions asked")
    check(probe(paths, "close", "5000", TITLE)[0] == 0, "the main window could not be sent WM_CLOSE")
    check(launch.wait(20) is not None, "the launcher still runs 20 s after its close")
    nothing_left_running()


CASES = {
    "page_windows_open_in_the_application": case_page_windows_open_in_the_application,
    "permissions_are_left_to_the_engine_s_prompt": case_permissions_are_left_to_the_engine_s_prompt,
    "closing_asks_the_page": case_closing_asks_the_page,
    "the_page_closing_itself_closes_the_application":
        case_the_page_closing_itself_closes_the_application,
    "a_page_with_history_may_not_close_its_window":
        case_a_page_with_history_may_not_close_its_window,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-appli.")
