#!/usr/bin/env python3
"""History and the private origin after the hand-over: the real bramil.exe
under Wine against the stand-in runtime, whose page steps back and forward
as its menu, Alt+Left or the mouse's buttons would, on the road's rig.
    history.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import time

from links import shell_recorder
from rig import (COMPANION, PRIVATE_ORIGIN, check, close_with_nothing_unplayed, run_cases, run_road)
from wine import windows_path

LOADING_PAGE = PRIVATE_ORIGIN + "/index.html"
NEXT = "http://127.0.0.1:8765/suite"
BACK_OR_FORWARD = 1

# Where history has nothing to step to: no navigation starts.
NOWHERE = "nowhere"
# What the companion's page does, and where the window is afterwards, or
# None where the navigation is refused and the window stays where it was.
STEPS = [
    ("link " + NEXT, NEXT),
    ("back", COMPANION),
    ("back", NOWHERE),  # the loading page's entry gave way to the companion
    ("forward", NEXT),
    ("script " + LOADING_PAGE, None),  # the private origin, left for good
    ("link " + PRIVATE_ORIGIN + "/chargement.css", None),
    ("redirect http://127.0.0.1:8765/vers-prive " + LOADING_PAGE, None),
]


def case_history_stays_on_the_companion(paths, work):
    """Back and forward within the companion go on; back from its first
    page goes nowhere, the loading page having handed over in its own place
    in history; any road to the private origin is refused, and none of
    them reaches the shell."""
    shell_asked = shell_recorder(paths, work, ("http", "https"))
    actions = work / "actions.txt"
    actions.write_text("".join(action + "\n" for action, _ in STEPS))
    layout, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_PAGE_ACTIONS": windows_path(actions)})
    journal.wait("the page's actions", lambda j: j.where("page_actions_done"), seconds=30)
    time.sleep(2)

    answered = journal.where("navigation_answered")
    first = next(i for i, e in enumerate(answered) if e["uri"] == COMPANION) + 1
    played = answered[first:]
    # A redirect is answered for its target only.
    expected = []
    where = COMPANION
    for _, destination in STEPS:
        if destination != NOWHERE:
            where = destination or where
            expected.append((destination is None, where))
    outcomes = [(e["cancel"], e["source"]) for e in played]
    check(outcomes == expected, "steps gave %s, not %s" % (outcomes, expected))
    ends = [e["step"] for e in journal.where("history_end")]
    check(ends == [-1], "history ended on steps %s" % ends)
    kinds = [e["kind"] for e in journal.where("navigation_starting")
             if e["sequence"] > answered[first - 1]["sequence"]]
    check(kinds.count(BACK_OR_FORWARD) == 2, "navigation kinds %s" % kinds)
    check(not shell_asked(), "the shell was handed %s" % shell_asked())
    close_with_nothing_unplayed(paths, launch, journal)


CASES = {
    "history_stays_on_the_companion": case_history_stays_on_the_companion,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-history.")
