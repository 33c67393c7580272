"""Page zoom in a real window, from real key presses and wheel turns sent to
the X server: the page reads its own width in CSS pixels, which shrinks as
the zoom grows, and tells a server of this script's own.
Usage: zoom.py <case> <driver program>"""

import subprocess
import sys
import urllib.parse

from host_driver import Driver
from links import Site
from screen import Geometry, check, run_case, send_close_request, wait_for_window, wait_until

WIDTH = 1100
PORT = 8766
PAGE = ("<!doctype html><html><body style='margin:0'><script>"
        "fetch('/largeur?' + innerWidth)</script></body></html>")
REPORT = "fetch('http://127.0.0.1:%d/largeur?' + innerWidth, {mode: 'no-cors'})" % PORT


class ZoomedWindow:
    def __init__(self, program):
        self.site = Site(PORT, {"/compagnon": (200, {}, PAGE)})
        self.driver = Driver(program, "--size", f"{WIDTH}x700")
        self.window = wait_for_window(self.driver.process)
        self.driver.expect("event: ready")
        self.geometry = wait_until(
            lambda: (lambda g: g if g.width == WIDTH else None)(Geometry(self.window)), 30,
            "the window to take its size")

    def widths(self):
        return [int(urllib.parse.urlsplit(path).query) for path in self.site.asked
                if path.startswith("/largeur?")]

    def send(self, *xdotool):
        """Input as a person gives it: without a window manager, the keys go
        to the window under the pointer."""
        subprocess.run(["xdotool", "mousemove", str(self.geometry.x + 200),
                        str(self.geometry.y + 200), *xdotool], check=True)

    def width_after(self, *xdotool):
        """The page's width once the input has been sent and the page asked."""
        already = len(self.widths())
        self.send(*xdotool)
        self.driver.request("evaluate " + REPORT)
        return wait_until(lambda: self.widths()[already:], 30, f"the page after {xdotool}")[-1]


def zoom_follows_the_keys_and_the_wheel_and_lasts_across_the_hand_over(program):
    zoomed = ZoomedWindow(program)
    # On the loading page, before the hand-over: 110 %.
    zoomed.send("key", "ctrl+plus")
    zoomed.driver.request(f"navigate http://127.0.0.1:{PORT}/compagnon")
    first = wait_until(zoomed.widths, 30, "the companion's page")[0]
    check(first == round(WIDTH / 1.1), f"after Ctrl+plus and the hand-over the page is {first} "
          f"CSS pixels wide, not {round(WIDTH / 1.1)}: the zoom did not last")
    steps = [
        (["key", "ctrl+0"], 1.0),
        (["key", "ctrl+equal"], 1.1),
        (["key", "ctrl+KP_Add"], 1.25),
        (["key", "ctrl+minus"], 1.1),
        (["key", "ctrl+KP_Subtract"], 1.0),
        (["key", "ctrl+minus"], 0.9),
        (["key", "ctrl+KP_0"], 1.0),
        (["keydown", "ctrl", "click", "4", "keyup", "ctrl"], 1.1),
        (["keydown", "ctrl", "click", "5", "click", "5", "keyup", "ctrl"], 0.9),
        (["key", "plus"], 0.9),
        (["key", "ctrl+alt+plus"], 0.9),
    ]
    for keys, level in steps:
        width = zoomed.width_after(*keys)
        check(abs(width - WIDTH / level) <= 1,
              f"after {' '.join(keys)} the page is {width} CSS pixels wide, not "
              f"{round(WIDTH / level)} ({level:.0%})")
    send_close_request(zoomed.window)
    check(zoomed.driver.process.wait(timeout=30) == 0, "the driver did not end with status 0")


CASES = {case.__name__: case for case in [
    zoom_follows_the_keys_and_the_wheel_and_lasts_across_the_hand_over,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
