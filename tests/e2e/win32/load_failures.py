#!/usr/bin/env python3
"""A load of the companion's own that fails never leaves the runtime's
error page on screen: the real bramil.exe under Wine against the stand-in
runtime, whose page follows links through the stand-in's command file to
addresses the fake service answers badly, or not at all once it is gone.
    load_failures.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
from process_failures import (LOADING_PAGE, Commands, end_cleanly, loaded, navigations, served,
                              shows_the_failure_message, wait_navigations)
from rig import (COMPANION, Journal, Launch, Layout, check, close_and_wait, install_runtime,
                 nothing_left_running, probe, run_cases, run_road)
from wine import windows_path


def failed(journal, uri):
    return journal.where("navigation_completed", uri=uri, success=False)


def goes_back_to_the_companion(path, *lines):
    """The page goes to `path` of the companion's, which fails: the window
    loads the companion's page again in the same web view, and it answers."""
    def run(paths, work):
        commands = Commands(work)
        layout, journal, launch = run_road(paths, work, commands.environment())
        journal.wait("the companion's page", lambda j: loaded(j, COMPANION))
        commands.send(*(line % (COMPANION + path[1:]) for line in lines))
        journal.wait("the failure", lambda j: failed(j, COMPANION + path[1:]))
        wait_navigations(journal, [LOADING_PAGE, COMPANION, COMPANION])
        journal.wait("the companion's page again", lambda j: len(loaded(j, COMPANION)) == 2)
        check(served(layout).count("GET / HTTP/1.1") == 2, "served %s" % served(layout))
        check(len({c["id"] for c in journal.calls("Navigate")}) == 1, "the web view was replaced")
        end_cleanly(paths, layout, journal, launch)
    return run


def case_an_error_page_of_the_companion_stays(paths, work):
    """A page the service answers with an HTTP error is its own, not the
    runtime's: the window stays on it."""
    commands = Commands(work)
    layout, journal, launch = run_road(paths, work, commands.environment())
    journal.wait("the companion's page", lambda j: loaded(j, COMPANION))
    commands.send("link %sintrouvable" % COMPANION)
    answer = journal.wait("the error page", lambda j: failed(j, COMPANION + "introuvable"))
    check(answer[0]["http_status"] == 404, "completed %s" % answer)
    # Played after the completion's handlers have returned.
    commands.send("slow_loads 0")
    journal.wait("the next command", lambda j: j.where("command", kind="slow_loads"))
    check(navigations(journal) == [LOADING_PAGE, COMPANION], "navigations %s" % navigations(journal))
    end_cleanly(paths, layout, journal, launch)


def case_service_gone(paths, work):
    """The service ends after the hand-over; the page then follows a link:
    it fails, the companion's page fails as well, and the window shows the
    loading page in its failure state, which needs no service."""
    install_runtime(paths["standin"], "HKLM")
    commands = Commands(work)
    layout = Layout(paths, work)
    (layout.root / "py.behaviour").write_text(
        "report %s\nserve-after 1000 %s\nexit-after 6000 0\n"
        % (windows_path(layout.report), windows_path(layout.served)))
    journal = Journal(work / "journal.jsonl")
    launch = Launch(paths, layout, journal, commands.environment())
    journal.wait("the companion's page", lambda j: loaded(j, COMPANION), seconds=45)
    probe(paths, "await", layout.interpreter_report()["pid"][0], "20000")
    commands.send("link %ssuite" % COMPANION)
    wait_navigations(journal, [LOADING_PAGE, COMPANION, COMPANION, LOADING_PAGE])
    check(failed(journal, COMPANION + "suite") and failed(journal, COMPANION),
          "failed loads: %s" % journal.where("navigation_completed", success=False))
    shows_the_failure_message(journal, 2)
    close_and_wait(paths, launch)
    nothing_left_running()


CASES = {
    "a_redirect_loop_goes_back_to_the_companion": goes_back_to_the_companion("/boucle", "link %s"),
    "a_connection_closed_without_an_answer_goes_back_to_the_companion":
        goes_back_to_the_companion("/sans-reponse", "link %s"),
    "a_script_into_a_connection_closed_without_an_answer_goes_back_to_the_companion":
        goes_back_to_the_companion("/sans-reponse", "script %s"),
    "an_error_page_of_the_companion_stays": case_an_error_page_of_the_companion_stays,
    "with_the_service_gone_a_link_leads_to_the_failure_message": case_service_gone,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-load-failures.")
