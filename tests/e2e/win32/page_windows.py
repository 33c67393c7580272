#!/usr/bin/env python3
"""The windows the companion's page opens with window.open's features, in
the Windows window against the stand-in runtime on the road's rig: each
takes the inner size the page asked for, its frame's corner where it asked,
in CSS pixels scaled to the screen's DPI, kept on the work area; a small
popup stays small; one with no features keeps its opener's size. Each is
already at its frame, shown, when the engine is given it. A window the
small popup opens takes the application's minimum, not the popup's.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    page_windows.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import time

from application import MINIMUM, scaled, set_dpi
from rig import (COMPANION, check, describe_window, nothing_left_running, probe, run_cases, run_road,
                 text_of)
from wine import windows_path

TITLE = "Bramil – compagnon bienveillant"
# What the page asks for, and the inner size and frame corner its window
# must get at 96 DPI: None where the system places it, "work" for the work
# area's corner. The small popup comes last: the window it opens, with no
# features, is the newest.
ASKED = [
    ("width=420,height=560,left=100,top=80", (420, 560), (100, 80)),
    ("width=4000,height=3000,left=600,top=500", None, "work"),
    ("", "opener", None),
    ("width=200,height=150,left=300,top=200", (200, 150), (300, 200)),
]


def frames(paths):
    """(title, inner width, inner height, left, top, right, bottom) of each window."""
    status, out = probe(paths, "frames")
    check(status == 0, "the launcher's windows could not be listed")
    found = []
    for line in out.splitlines():
        _, title, *figures = line.split(" ")
        found.append((text_of(title), *(int(n) for n in figures)))
    return found


def take_the_frame_their_page_asks_for(dpi):
    def run(paths, work):
        set_dpi(dpi)
        actions = work / "actions.txt"
        actions.write_text("".join("window_open %sfenetre%d %s\n" % (COMPANION, index, features)
                                   for index, (features, _, _) in enumerate(ASKED)))
        commands = work / "commands.txt"
        commands.write_text("")
        _, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_PAGE_ACTIONS": windows_path(actions),
                                                    "BRAMIL_STANDIN_COMMANDS": windows_path(commands)})
        main = describe_window(paths)
        work_area = tuple(int(n) for n in main["work"].split())
        journal.wait("the page's windows",
                     lambda j: len(j.where("page_window_given")) == len(ASKED), 30)
        with open(commands, "a", encoding="utf-8") as file:
            file.write("window_open %sfenetre%d\n" % (COMPANION, len(ASKED)))
        journal.wait("the popup's window",
                     lambda j: len(j.where("page_window_given")) == len(ASKED) + 1, 30)
        journal.wait("their pages", lambda j: all(
            j.where("http_response", uri="%sfenetre%d" % (COMPANION, index))
            for index in range(len(ASKED) + 1)), 20)
        time.sleep(1)
        shown = frames(paths)
        opener = [window for window in shown if window[0] == TITLE]
        check(len(opener) == 1, "no main window among %s" % shown)
        _, opener_width, opener_height, left, top, right, bottom = opener[0]
        border = (right - left - opener_width, bottom - top - opener_height)
        pages = sorted(window[1:] for window in shown if window[0] != TITLE)
        expected = []
        for _, inner, corner in ASKED:
            if inner == "opener":
                expected.append((opener_width, opener_height))
            elif inner is None:
                width = work_area[2] - work_area[0] - border[0]
                height = work_area[3] - work_area[1] - border[1]
                expected.append((width, height, *work_area))
            else:
                width, height = scaled(inner, dpi)
                x, y = scaled(corner, dpi)
                expected.append((width, height, x, y, x + width + border[0], y + height + border[1]))
        # The popup's own minimum is its page's; the window it opens is at
        # least the application's.
        expected.append(scaled(MINIMUM, dpi))
        for window in pages:
            check(work_area[0] <= window[2] and work_area[1] <= window[3]
                  and window[4] <= work_area[2] and window[5] <= work_area[3],
                  "the page's window %s is off the work area %s" % (window, work_area))
        remaining = list(pages)
        for want in expected:
            match = [window for window in remaining if window[:len(want)] == want]
            check(match, "at %d dpi no page's window is %s (inner size, frame) among %s"
                  % (dpi, want, pages))
            remaining.remove(match[0])
        # No window moves once shown: each was already visible at its frame
        # when the engine was given it.
        given = journal.calls("CreateCoreWebView2Controller")[1:]
        check(all(call["parent_visible"] for call in given),
              "a page's window was hidden when the engine was given it: %s" % given)
        check(sorted(tuple(int(n) for n in call["parent_frame"].split()) for call in given)
              == sorted(window[2:] for window in pages),
              "the page's windows were given the engine at %s, then shown at %s"
              % ([call["parent_frame"] for call in given], [window[2:] for window in pages]))
        features = journal.calls("get_WindowFeatures")
        check(len(features) == len(ASKED) + 1, "the features were read %d times" % len(features))
        check(not journal.where("unimplemented"),
              "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
        check(probe(paths, "close", "5000", TITLE)[0] == 0, "the main window could not be sent WM_CLOSE")
        check(launch.wait(20) is not None, "the launcher still runs 20 s after its close")
        nothing_left_running()
    return run


CASES = {
    "page_windows_take_the_frame_their_page_asks_for": take_the_frame_their_page_asks_for(96),
    "page_windows_take_the_frame_their_page_asks_for_at_150_percent":
        take_the_frame_their_page_asks_for(144),
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-fenetres.")
