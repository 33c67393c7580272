#!/usr/bin/env python3
"""The engine failing on the Windows road: an environment that fails, in its
completion or in the call, ends the launcher by fail-fast with the
HRESULT reported and no backend started; a controller that fails once is
asked for again, from a new environment when the old one is no longer
usable, and the road goes on.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    engine_failures.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
from rig import (COMPANION, Journal, Launch, Layout, check, close_and_wait, install_runtime,
                 nothing_left_running, page_answers_checks, run_cases, run_road)

FATAL_PREFIX = "Bramil: l'étape de préparation a échoué: "


def environment_failure(control, code):
    def run(paths, work):
        install_runtime(paths["standin"], "HKLM")
        layout = Layout(paths, work)
        journal = Journal(work / "journal.jsonl")
        launch = Launch(paths, layout, journal, {"BRAMIL_STANDIN_FAIL_ENVIRONMENT": control})
        status = launch.wait(30)
        check(status is not None, "the launcher still runs 30 s after the engine failed")
        lines = [l for l in launch.stderr().splitlines() if l.startswith(FATAL_PREFIX)]
        check(len(lines) == 1 and lines[0].endswith("(HRESULT %s)" % code),
              "standard error holds %r" % launch.stderr())
        check(status == 9, "exit status %s, not the fail-fast one (9)" % status)
        nothing_left_running()
        check(layout.interpreter_report() is None, "a backend was started")
        check(not journal.where("call", method="CreateCoreWebView2Controller"), "a controller was asked for")
    return run


def controller_failure(code, environments):
    def run(paths, work):
        layout, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_FAIL_CONTROLLER": code})
        check(len(journal.where("controller_failed", code=code)) == 1, "the controller did not fail once")
        asked = journal.calls("CreateCoreWebView2Controller")
        check(len(asked) == 2, "controller asked for %d times, not twice" % len(asked))
        made = journal.where("environment_created")
        check(len(made) == environments, "%d environments made, not %d" % (len(made), environments))
        if environments == 2:
            check(asked[1]["id"] == made[1]["id"], "the retry did not use the new environment")
        else:
            check(asked[0]["id"] == asked[1]["id"], "the retry did not use the same environment")
        page_answers_checks(journal, paths["content"], paths["policy"])
        check(journal.where("http_response", uri=COMPANION, status=200), "the companion was not reached")
        close_and_wait(paths, launch)
        nothing_left_running()
        check(layout.interpreter_report() is not None, "no backend was started")
    return run


CASES = {
    "environment_fails_in_completion": environment_failure("0x80004005", "0x80004005"),
    "environment_fails_in_call": environment_failure("call:0x80070005", "0x80070005"),
    "controller_fails_once": controller_failure("0x80004005", 1),
    "controller_fails_once_invalid_state": controller_failure("0x8007139F", 2),
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-road.")
