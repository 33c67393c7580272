#!/usr/bin/env python3
"""The Windows window as an application's, not a browser's: it fits the
primary monitor's work area at the screen's size and scale, opens in the
loading page's own colour, and its web view has no developer tools and no
history items in the page's menu.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own; the screen's size
is the X server's (BRAMIL_SCREEN), its scale the prefix's LogPixels.
    application.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import re
import subprocess

from process_failures import Commands

from rig import (PRIVATE_ORIGIN, check, close_with_nothing_unplayed, describe_window, probe,
                 run_cases, run_road)

INNER = (1100, 820)
MINIMUM = (380, 520)
HISTORY_ITEMS = {"back", "forward", "stop"}


def set_dpi(dpi):
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                    "REG_DWORD", "/d", str(dpi), "/f"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def scaled(size, dpi):
    return tuple((side * dpi + 48) // 96 for side in size)


def numbers(text):
    return tuple(int(n) for n in text.split())


def fits_the_work_area(dpi, screen, expected_client=None):
    def run(paths, work):
        set_dpi(dpi)
        _, journal, launch = run_road(paths, work)
        window = describe_window(paths)
        check(int(window["dpi"]) == dpi, "the screen is at %s dpi, not %d" % (window["dpi"], dpi))
        work_area = numbers(window["work"])
        check(work_area[2:] == screen, "the work area is %s, not the %s screen" % (work_area, screen))
        left, top, right, bottom = numbers(window["frame"])
        client = numbers(window["client"])
        check(work_area[0] <= left and work_area[1] <= top and right <= work_area[2]
              and bottom <= work_area[3],
              "the window %s is not inside the work area %s" % ((left, top, right, bottom), work_area))
        # The largest inner area that fits, each side on its own.
        frame = (right - left - client[0], bottom - top - client[1])
        wanted = scaled(INNER, dpi)
        room = (work_area[2] - work_area[0] - frame[0], work_area[3] - work_area[1] - frame[1])
        largest = tuple(min(w, r) for w, r in zip(wanted, room))
        check(client == (expected_client or largest),
              "the inner area is %s, not %s" % (client, expected_client or largest))
        least = scaled(MINIMUM, dpi)
        check(client[0] >= least[0] and client[1] >= least[1],
              "the inner area %s is under the minimum %s" % (client, least))
        # Centred: as much room on either side, to a pixel.
        check(abs((left - work_area[0]) - (work_area[2] - right)) <= 1
              and abs((top - work_area[1]) - (work_area[3] - bottom)) <= 1,
              "the window %s is not centred in %s" % ((left, top, right, bottom), work_area))
        views = [c for c in window["children"] if c[0] == "bramil.standin.view"]
        check(len(views) == 1 and tuple(int(n) for n in views[0][1:3]) == client,
              "the engine's child window is %s, not the inner area %s" % (views, client))
        close_with_nothing_unplayed(paths, launch, journal)
    return run


def after_a_dpi_change(dpi, suggested, expected):
    """Windows moves the window to a monitor of another scale and suggests
    a rectangle for it (the stand-in plays the message, from the window's
    own thread); the window takes the one `expected` gives of the work
    area and the suggestion."""
    def run(paths, work):
        commands = Commands(work)
        _, journal, launch = run_road(paths, work, commands.environment())
        describe_window(paths)
        commands.send("dpi_changed %d %s" % (dpi, ",".join(str(side) for side in suggested)))
        journal.wait("the window's answer to WM_DPICHANGED",
                     lambda j: j.where("dpi_changed_sent"))
        window = describe_window(paths)
        work_area = numbers(window["work"])
        frame = numbers(window["frame"])
        wanted = expected(work_area)
        check(all(want is None or got == want for got, want in zip(frame, wanted)),
              "after WM_DPICHANGED suggesting %s on the work area %s, the window is %s, not %s"
              % (suggested, work_area, frame, wanted))
        close_with_nothing_unplayed(paths, launch, journal)
    return run


def page_colour(content):
    """The body's background in the loading page's own style sheet."""
    sheet = (content / "chargement.css").read_text(encoding="utf-8")
    body = re.search(r"(?m)^body\s*\{([^}]*)\}", sheet)
    check(body is not None, "chargement.css has no body rule")
    colour = re.search(r"background(?:-color)?\s*:\s*#([0-9a-fA-F]{6})\b", body.group(1))
    check(colour is not None, "the body rule of chargement.css gives no #rrggbb background")
    value = colour.group(1).lower()
    return "#" + value, tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))


def case_behaves_as_an_application(paths, work):
    _, journal, launch = run_road(paths, work)
    colour_text, colour = page_colour(paths["content"])

    settings = {(c["method"], c["value"]) for c in journal.where("call", object="settings")}
    check(settings == {("put_IsWebMessageEnabled", False), ("put_AreHostObjectsAllowed", False),
                       ("put_AreDevToolsEnabled", False)},
          "the web view's settings changed are %s: developer tools off, and every default "
          "that serves users (zoom, menus, script dialogs) left alone" % sorted(settings))

    created = journal.calls("CreateCoreWebView2Controller")
    check(created and created[0]["parent_colour"] == colour_text,
          "before the engine came, the window showed %s, not the page's %s"
          % (created and created[0]["parent_colour"], colour_text))
    painted = journal.calls("put_DefaultBackgroundColor")
    check([(p["alpha"], p["red"], p["green"], p["blue"]) for p in painted] == [(255, *colour)],
          "the engine was given the background %s, not the page's %s" % (painted, colour_text))
    first_navigation = journal.calls("Navigate")[0]
    check(painted[0]["sequence"] < first_navigation["sequence"],
          "the background came after the first navigation")

    status, _ = probe(paths, "menu", "5000")
    check(status == 0, "the page's menu could not be asked for")
    answered = journal.wait("the page's menu", lambda j: j.where("context_menu_answered"))[0]
    offered = journal.where("context_menu_requested")[0]["items"]
    check(HISTORY_ITEMS <= set(offered), "the engine offered no history items: %s" % offered)
    check("inspectElement" not in offered, "the engine's menu offers the developer tools")
    check(answered["items"] == [item for item in offered if item not in HISTORY_ITEMS],
          "the menu shown is %s, not the engine's %s without its history items"
          % (answered["items"], offered))
    check(not answered["handled"], "the host took the menu over instead of letting the engine show it")

    close_with_nothing_unplayed(paths, launch, journal)
    check(journal.where("exit")[0]["host_objects_held"] == [],
          "the engine still holds the host's %s" % journal.where("exit")[0]["host_objects_held"])
    check(journal.where("request", uri=PRIVATE_ORIGIN + "/index.html"), "the loading page never loaded")


CASES = {
    "fits_the_work_area_at_150_percent_on_1920_by_1080": fits_the_work_area(144, (1920, 1080)),
    "fits_the_work_area_at_100_percent_on_1366_by_768": fits_the_work_area(96, (1366, 768)),
    "keeps_1650_by_1230_at_150_percent_on_2560_by_1440":
        fits_the_work_area(144, (2560, 1440), expected_client=(1650, 1230)),
    "behaves_as_an_application": case_behaves_as_an_application,
    # 1934 x 1094 suggested on a 1920 x 1080 work area: the work area, frame and all.
    "fits_the_work_area_after_a_dpi_change":
        after_a_dpi_change(144, (-7, -7, 1927, 1087), lambda area: area),
    # The minimum at 200 % is taller than 1366 x 768: the title bar stays on
    # the work area's top edge, where it was across.
    "keeps_its_title_bar_on_a_monitor_below_the_minimum_after_a_dpi_change":
        after_a_dpi_change(192, (100, 100, 1000, 1300), lambda area: (100, area[1], None, None)),
}

if __name__ == "__main__":
    run_cases(CASES, "bramil-application.")
