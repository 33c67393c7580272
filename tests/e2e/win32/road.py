#!/usr/bin/env python3
"""The whole Windows road of the real bramil.exe under Wine, up to the
companion's page and back: what the window, the engine and the interpreter
are given, the focus, and the engine's objects released on closing.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    road.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
from rig import (COMPANION, PRIVATE_ORIGIN, check, close_and_wait, describe_window,
                 nothing_left_running, page_answers_checks, run_cases, run_road, sent_to,
                 text_of)
from wine import windows_path

TITLE = "Bramil – compagnon bienveillant"


def case_whole_road(paths, work):
    # Wine's shell keeps no AppUserModelID; its trace of the call shows what
    # the launcher set.
    # Opened from the desktop, the launcher has no console for the
    # interpreter to share: only its own start can keep one from appearing.
    layout, journal, launch = run_road(paths, work, {"WINEDEBUG": "-all,fixme+shcore"},
                                       from_desktop=True)
    window = describe_window(paths)
    check(text_of(window["title"]) == TITLE, "window title %r" % text_of(window["title"]))
    check(window["client"] == "1100 820", "inner size %s, not 1100 820" % window["client"])
    views = [c for c in window["children"] if c[0] == "bramil.standin.view"]
    check(len(views) == 1 and views[0][1:4] == ["1100", "820", "visible"],
          "the engine's child window is %s, not one visible 1100 x 820" % views)

    page_answers_checks(journal, paths["content"], paths["policy"])
    created = journal.calls("CreateCoreWebView2Controller")
    check(created, "no controller was asked for")
    application_id = created[0]["application_id"]
    if application_id.startswith("unreadable"):
        traced = 'SetCurrentProcessExplicitAppUserModelID L"%s"' % paths["identifier"]
        check(traced in launch.stderr(),
              "the AppUserModelID is %s and the launcher was not seen setting it" % application_id)
    else:
        check(application_id == paths["identifier"], "the AppUserModelID is %r" % application_id)
    # The window class's small icon is the icon group's own 16 px image, at
    # the size the system asks for small icons (16 at 96 dpi).
    check(created[0]["parent_small_icon"] == "16x16",
          "the window's small icon is %r" % created[0]["parent_small_icon"])

    report = layout.interpreter_report()
    check(report is not None, "py.exe was not started")
    program = windows_path(layout.root / "py.exe")
    script = windows_path(layout.root / "app" / "server.py")
    check([text_of(a) for a in report["shell-arg"]] == [program, script],
          "interpreter arguments %s" % [text_of(a) for a in report["shell-arg"]])
    check(text_of(report["command-line"][0]) == '"%s" "%s"' % (program, script),
          "command line %r" % text_of(report["command-line"][0]))
    check(text_of(report["cwd"][0]).rstrip("\\") == windows_path(layout.root / "app"),
          "working directory %r" % text_of(report["cwd"][0]))
    variables = [text_of(v) for v in report["env"]]
    check([v for v in variables if v.upper().startswith("BRAMIL_SANS_NAVIGATEUR=")] ==
          ["BRAMIL_SANS_NAVIGATEUR=1"], "BRAMIL_SANS_NAVIGATEUR not set once to 1")
    check(report["console-window"] == ["no"], "the interpreter has a console window")

    # The loading page hands over by replacing itself, so that the
    # companion's page is the whole of the window's history.
    navigations = [(c["method"], c["uri"]) for c in sent_to(journal)]
    check(navigations == [("Navigate", PRIVATE_ORIGIN + "/index.html"), ("ExecuteScript", COMPANION)],
          "navigations %s" % navigations)
    responses = journal.where("http_response", uri=COMPANION)
    check(len(responses) == 1 and responses[0]["status"] == 200,
          "the companion's GET gave %s" % responses)
    check(layout.served.read_text().splitlines() == ["GET / HTTP/1.1"],
          "the companion received %r" % layout.served.read_text())
    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    check(all(e["thread"] == "ui" for e in journal.where("call")),
          "the host called the engine off its UI thread")
    scripts = [e["script"] for e in journal.where("script_completed")]
    check(scripts == ['location.replace("%s")' % COMPANION],
          "the scripts evaluated on the road were %s" % scripts)

    ended = close_and_wait(paths, launch, int(report["pid"][0]))
    check(ended["launcher"] != 9, "the launcher ended by fail-fast")
    check(ended.get("interpreter") == "exit 1",
          "the interpreter ended with %r, not exit code 1" % ended.get("interpreter"))
    nothing_left_running()
    starts = [line for line in layout.report.read_text().splitlines() if line.startswith("pid ")]
    check(len(starts) == 1, "the interpreter started %d times" % len(starts))


def case_focus(paths, work):
    _, journal, launch = run_road(paths, work)
    journal.wait("focus to move into the web view", lambda j: j.calls("MoveFocus"), seconds=5)
    journal.wait("the engine's window to get the focus", lambda j: j.where("focus_received"), seconds=5)
    close_and_wait(paths, launch)


def case_references(paths, work):
    """Closing the window closes the engine's objects once, uses none of them
    afterwards, and leaves no reference either way when the process ends."""
    _, journal, launch = run_road(paths, work)
    close_and_wait(paths, launch)
    nothing_left_running()
    closes = journal.calls("Close")
    check(len(closes) == 1, "the controller was closed %d times, not once" % len(closes))
    after = ["%s.%s" % (e["object"], e["method"]) for e in journal.where("call")
             if e["sequence"] > closes[0]["sequence"]]
    check(not after, "the host called %s after closing the controller" % after)
    exits = journal.where("exit")
    check(len(exits) == 1, "the engine wrote %d exit events" % len(exits))
    check(exits[0]["referenced_by_host"] == [],
          "the host never released %s" % exits[0]["referenced_by_host"])
    check(exits[0]["host_objects_held"] == [],
          "the engine still holds the host's %s: the controller was never closed or released"
          % exits[0]["host_objects_held"])


CASES = {
    "whole_road": case_whole_road,
    "focus_moves_into_the_web_view": case_focus,
    "closing_releases_the_engine": case_references,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-road.")
