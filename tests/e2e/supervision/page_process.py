"""The installed launcher when its engine's page process dies, as the OOM
killer leaves it: during the wait, the failure still shows after the minute,
and comes back after a death of its own;
after the hand-over, a crash loop is restored three times at most, then
the failure shows, and the launcher still closes and stops its service.
Usage: page_process.py <case> <bramil binary>"""

import sys
import time

from installed import Layout, Run, companion_beside_launcher, page_state
from recovery import kill_page_processes, wait_for_a_new_page_process
from screen import artifact_path, check, run_case, wait_until
from supervision import READINESS_LIMIT, SHOWING_SLACK, check_killed, watch_states

PAGE_REQUEST = '"GET / HTTP/1.1"'


def page_requests(run):
    return run.error_lines_with(PAGE_REQUEST)


def a_page_process_killed_during_the_wait_still_shows_the_failure_after_the_minute(program):
    layout = Layout(program)
    # Out of reach, as in the supervision suite: nothing starts, nothing
    # answers, the failure comes at the minute.
    layout.place_script()
    launcher = layout.place_launcher("1", "2", "3", "4", "5", "6")
    layout.place_interpreter("stays_silent.sh", "1", "2", "3", "4", "5", "6", "python3")

    with Run(launcher, layout, "mort-pendant-attente") as run:
        run.wait_for_state("attente", 30)
        kill_page_processes(run)
        _, image = run.wait_for_state("attente", 15)
        image.save_png(artifact_path("mort-pendant-attente.revenue.png"))
        expected = run.started_at + READINESS_LIMIT
        seen = watch_states(run, until=expected + 30, fast_from=expected - 3)
        failure = next((when for when, state in seen if state == "echec"), None)
        check(failure is not None, "the failure texts never showed after the page process died")
        check(failure <= expected + SHOWING_SLACK,
              f"the failure texts showed {failure - expected:.1f} s after the minute")
        # Killed again in its failure state, the page comes back in it.
        wait_for_a_new_page_process(run, kill_page_processes(run))
        time.sleep(3)
        for _ in range(10):
            image = run.grab()
            if page_state(image) != "echec":
                image.save_png(artifact_path("mort-pendant-attente.echec-perdu.png"))
                check(False, f"the page came back as {page_state(image)}, not in its failure state")
            time.sleep(0.2)
        run.close()
        run.check_nothing_left()


def four_deaths_in_a_row_are_restored_three_times_then_the_failure_shows(program):
    """Past three restorations in the minute, the window says what to do
    on the loading page's failure state, which needs no service; the
    launcher still closes and stops its service."""
    layout, script, launcher = companion_beside_launcher(program)

    with Run(launcher, layout, "morts-en-serie") as run:
        service = run.service_child(script)
        wait_until(lambda: page_requests(run) == 1, 10, "the companion's page to be asked for")
        for death in range(1, 4):
            kill_page_processes(run)
            wait_until(lambda: page_requests(run) == 1 + death, 10,
                       f"the companion to be asked for again after death {death}")
            run.wait_for_state("service", 20)
        wait_for_a_new_page_process(run, kill_page_processes(run))
        _, image = run.wait_for_state("echec", 20)
        image.save_png(artifact_path("morts-en-serie.echec.png"))
        check(page_requests(run) == 4,
              f"the companion was asked for {page_requests(run)} times, not 4")
        run.close()
        check_killed(run, service, "the service")
        run.check_nothing_left()


CASES = {case.__name__: case for case in (
    a_page_process_killed_during_the_wait_still_shows_the_failure_after_the_minute,
    four_deaths_in_a_row_are_restored_three_times_then_the_failure_shows,
)}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
