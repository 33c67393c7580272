"""The windows the companion's page opens with window.open's features: each
takes the size the page asked for, where it asked, kept on the screen, as a
browser's app window does. The companion is the server of web_app.py, the
screen Xvfb's 1920 x 1080 with no window manager, so the X window's
geometry is the one the launcher gave it.
Usage: page_windows.py <case> <bramil program>"""

import sys

from screen import Geometry, check, minimum_size, run_case, send_close_request, wait_until
from web_app import BLUE, REPORT, App, page

SCREEN = (1920, 1080)

# What each button of the first page asks for, and the frame the window
# must get: (width, height, x, y), None where the launcher keeps the
# opener's value or no place is asked.
ASKED = [
    ("a size and a place", "width=420,height=560,left=100,top=80", (420, 560, 100, 80)),
    ("a small popup", "width=200,height=150,left=300,top=200", (200, 150, 300, 200)),
    ("a size alone", "width=500,height=600", (500, 600, None, None)),
    ("more than the screen", "width=4000,height=3000,left=600,top=500", (1920, 1080, 0, 0)),
    ("a place past the screen's corner", "width=420,height=560,left=1800,top=1000",
     (420, 560, 1500, 520)),
]


def features_answer(path, query):
    if path == "/":
        buttons = "".join(
            "<button onclick=\"report('ouvert=' + (window.open('/fenetre', '', '%s') ? 'oui' : 'non'))\">"
            "%d</button>" % (features, index) for index, (_, features, _) in enumerate(ASKED))
        return 200, [], page("Compagnon", "#2e7d32", buttons, REPORT)
    if path == "/fenetre":
        return 200, [], page("Fenêtre", "#1565c0", "", REPORT +
                             "report('taille=' + innerWidth + 'x' + innerHeight)")
    return 404, [], "absent"


def a_page_s_window_takes_the_size_and_place_it_asks_for_kept_on_the_screen(program):
    app = App(program, features_answer)
    try:
        for index, (what, features, (width, height, x, y)) in enumerate(ASKED):
            before = app.windows()
            app.click(app.window, index)
            opened = app.new_window(before, what)
            app.shows(opened, BLUE, f"the companion's page in the window of {what}")
            frame = Geometry(opened)
            check((frame.width, frame.height) == (width, height),
                  f"the window of {what} ({features}) is {frame}, not {width}x{height}")
            if x is not None:
                check((frame.x, frame.y) == (x, y),
                      f"the window of {what} ({features}) is at {frame}, not +{x}+{y}")
            check(frame.x >= 0 and frame.y >= 0 and frame.x + frame.width <= SCREEN[0]
                  and frame.y + frame.height <= SCREEN[1], f"the window of {what} is off the screen: {frame}")
            app.companion.wait_for_report(f"taille={width}x{height}")
            least = minimum_size(opened)
            check(least == (min(380, width), min(520, height)),
                  f"the window of {what} may shrink to {least}")
            send_close_request(opened)
            wait_until(lambda: opened not in app.windows(), 20, f"the window of {what} to close")
        check(app.launcher.process.poll() is None, "closing the page's windows ended the launcher")
        check(app.close() == 0, "the launcher did not end with status 0")
    finally:
        app.end()


CASES = {
    "a_page_s_window_takes_the_size_and_place_it_asks_for_kept_on_the_screen":
        a_page_s_window_takes_the_size_and_place_it_asks_for_kept_on_the_screen,
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
