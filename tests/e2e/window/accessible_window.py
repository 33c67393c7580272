"""The window as an assistive technology meets it, through AT-SPI on a
session's own accessibility bus: the loading page's failure announced, and
the page's menu. Usage: accessible_window.py <case> <driver program>"""

import subprocess
import sys
import time

from accessibility import AccessibleSession
from host_driver import Driver
from loading_page import FAILURE_MARK
from screen import Geometry, check, run_case, send_close_request, wait_for_window, wait_until

FAILURE_TEXTS = [
    "Bramil n'arrive pas à se réveiller 😴",
    "Ferme Bramil et rouvre-le. Si ça recommence, redémarre l'ordinateur, puis réinstalle "
    "Bramil si besoin : tes conversations sont gardées.",
]
WAITING_HEADING = "heading\tBramil se réveille…"
# AT-SPI's names for an alert: WebKit gives role="alert" the notification role.
ALERT_ROLES = ("notification", "alert")


def failure_texts_reach_an_accessibility_client_as_alerts_at_the_mark(program):
    with AccessibleSession() as session:
        listener = session.listener()
        driver = Driver(program, "--size", "1100x820", environment=session.environment)
        window = wait_for_window(driver.process)
        driver.expect("event: ready")
        # A screen reader reads the window it meets, which has the engine
        # build the page's accessible tree; a mark put before that tree
        # exists would be announced inside its first build, not as alerts.
        wait_until(lambda: any(line.startswith(WAITING_HEADING)
                               for line in session.run_client("read")),
                   30, "the client to read the waiting page")
        # The waiting page settles: nothing it announces is the failure.
        time.sleep(1)
        before = listener.drain()
        check(not any(text in line for line in before for text in FAILURE_TEXTS),
              f"the failure was announced before the mark: {before}")
        driver.request("evaluate " + FAILURE_MARK)
        driver.expect("evaluate: handed")
        alerts, seen = [], []
        deadline = time.monotonic() + 30
        while len(alerts) < len(FAILURE_TEXTS) and time.monotonic() < deadline:
            line = listener.next_line(1)
            if line is None:
                continue
            seen.append(line)
            role, _, text = line.partition("\t")
            if role in ALERT_ROLES:
                alerts.append(text)
        check(alerts == FAILURE_TEXTS, f"alerts {alerts}; the client saw {seen}")
        check(driver.close(window) == 0, "the driver did not end with status 0")


def page_menu_offers_no_history_items(program):
    with AccessibleSession() as session:
        driver = Driver(program, "--size", "800x600", environment=session.environment)
        window = wait_for_window(driver.process)
        driver.expect("event: ready")
        geometry = wait_until(lambda: (lambda g: g if g.width == 800 else None)(Geometry(window)),
                              30, "the window to take its size")
        # Far from the mascot in the middle: the menu of the page itself.
        subprocess.run(["xdotool", "mousemove", str(geometry.x + 20),
                        str(geometry.y + geometry.height - 20), "click", "3"], check=True)
        items = wait_until(lambda: session.run_client("menus"), 30, "the page's menu to show")
        names = [name.replace("_", "").lower() for name in items]
        check("reload" in names, f"the page's menu lost Reload: {items}")
        check(not {"back", "forward", "stop"} & set(names), f"the page's menu holds {items}")
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        send_close_request(window)
        check(driver.process.wait(timeout=30) == 0, "the driver did not end with status 0")


CASES = {case.__name__: case for case in [
    failure_texts_reach_an_accessibility_client_as_alerts_at_the_mark,
    page_menu_offers_no_history_items,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
