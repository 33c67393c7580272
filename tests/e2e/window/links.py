"""The launcher's window and the links of the companion's page: what leaves
goes to the desktop's handler for the address, and the window stays on the
companion. The companion here is a small server of this script's own on
127.0.0.1:8765, already answering when the launcher starts, so the launcher
shows it at once; the desktop's handler is a recording program registered
for http, https and mailto in the test's own XDG directories.
Usage: links.py <case> <bramil program>"""

import http.server
import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import threading
import time

from screen import (Geometry, Launcher, artifact_path, check, distance, grab_window, run_case,
                    visible_windows_of, wait_until)

COMPANION_GREEN = (0x2E, 0x7D, 0x32)
NEXT_PAGE_BLUE = (0x15, 0x65, 0xC0)
ROW = 70

# Each row of the companion's page: what it is, its markup, and the address
# the desktop's handler must be asked for, if any.
ROWS = [
    ("plain link", '<a href="http://ailleurs.invalid/aide">lien</a>',
     "http://ailleurs.invalid/aide"),
    ("target=_blank", '<a href="https://ailleurs.invalid/nouvelle" target="_blank">nouvelle</a>',
     "https://ailleurs.invalid/nouvelle"),
    ("window.open", '<a href="#" onclick="window.open(\'http://127.0.0.1:8766/ouverte\');'
     'return false">ouverte</a>', "http://127.0.0.1:8766/ouverte"),
    ("file: link", '<a href="file:///etc/hostname">fichier</a>', None),
    ("mailto: link", '<a href="mailto:aide@example.org">courriel</a>', "mailto:aide@example.org"),
    ("redirect to another origin", '<a href="/ailleurs">redirigée</a>',
     "http://127.0.0.1:8766/redirigee"),
    ("script navigation", '<a href="#" onclick="location.href=\'http://ailleurs.invalid/script\';'
     'return false">script</a>', "http://ailleurs.invalid/script"),
    ("script navigation to a site that answers",
     '<a href="#" onclick="location.href=\'http://127.0.0.1:8767/page\';return false">page</a>',
     "http://127.0.0.1:8767/page"),
    ("same-origin link", '<a href="/suite">suite</a>', None),
]

PAGE = """<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: #2e7d32; }
a { display: block; height: %dpx; color: #fff; font: 20px sans-serif; }
iframe { display: block; border: 0; width: 300px; height: 60px; }
</style></head><body>%s<iframe src="http://127.0.0.1:8767/cadre"></iframe></body></html>
""" % (ROW, "".join(markup for _, markup, _ in ROWS))
NEXT_PAGE = ("<!doctype html><html><body style='margin:0;background:#1565c0;height:100vh'>"
             "</body></html>")


class Site:
    """A server on one loopback address and port, answering from a table of
    paths and remembering the paths asked for; the paths in `silent` get
    their connection closed without an answer. close() stops it for good."""

    def __init__(self, port, answers, silent=(), host="127.0.0.1"):
        self.asked = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.asked.append(self.path)
                if self.path in silent:
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                status, headers, body = answers.get(self.path, (404, {}, "absent"))
                data = body.encode()
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer((host, port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def register_recorder(record):
    """A desktop entry for the three schemes, made the default in the
    test's own configuration; the program only writes down its argument."""
    program = record.parent / "enregistreur"
    program.write_text("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % record)
    program.chmod(0o755)
    applications = pathlib.Path(os.environ["XDG_DATA_HOME"]) / "applications"
    applications.mkdir(parents=True, exist_ok=True)
    schemes = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"]
    (applications / "bramil-enregistreur.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Enregistreur\nExec=%s %%u\nMimeType=%s;\n"
        % (program, ";".join(schemes)))
    defaults = "[Default Applications]\n" + "".join(
        "%s=bramil-enregistreur.desktop\n" % scheme for scheme in schemes)
    config = pathlib.Path(os.environ["XDG_CONFIG_HOME"])
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(defaults)
    (applications / "mimeapps.list").write_text(defaults)


def recorded(record):
    return record.read_text().splitlines() if record.exists() else []


class RowsOnTheCompanion:
    """The launcher on a companion page of rows to click, `row` pixels high,
    with a frame from another site; the desktop's handler writes down each
    address it is given. Ready once the page and its frame have loaded."""

    def __init__(self, program, companion_answers, other_answers, row, third_answers=None):
        record = pathlib.Path(tempfile.mkdtemp(prefix="bramil-links.")) / "record"
        register_recorder(record)
        self.record = record
        self.companion = Site(8765, companion_answers)
        self.other_site = Site(8767, other_answers)
        # A third origin on another loopback address, for what must never
        # reach a site before it is handed out, and where frames go.
        self.third_site = Site(8766, third_answers or {}, host="127.0.0.2")
        self.row = row
        self.launcher = Launcher(program)
        self.window = self.launcher.window
        self.geometry = None

    def wait_for_the_page(self):
        wait_until(lambda: "/" in self.companion.asked, 60, "the launcher to load the companion")
        self.geometry = Geometry(self.window)
        self.shows(COMPANION_GREEN, "the companion's page on screen")
        wait_until(lambda: "/cadre" in self.other_site.asked, 20,
                   "the frame of another origin to load")

    def colour_at_right(self, image=None):
        image = image or grab_window(self.window)
        return image.pixel(self.geometry.width - 20, self.row // 2)

    def shows(self, colour, what):
        return wait_until(lambda: distance(self.colour_at_right(), colour) <= 8, 20, what)

    def click_row(self, index, x):
        subprocess.run(["xdotool", "mousemove", str(self.geometry.x + x),
                        str(self.geometry.y + index * self.row + self.row // 2), "click", "1"],
                       check=True)

    def desktop_asked(self):
        return recorded(self.record)

    def click_and_wait(self, index, x, what, address, expected):
        """Clicks row `index`; the address the desktop's handler is to be
        given, if any, is added to `expected` and waited for."""
        self.click_row(index, x)
        if address is None:
            time.sleep(2)
            return
        expected.append(address)
        wait_until(lambda: len(self.desktop_asked()) >= len(expected), 20,
                   f"the desktop's handler to be asked for {what}")

    def check_on_the_companion(self, what, expected, picture):
        """After `what`, the window still shows the companion and the
        desktop's handler was given `expected` alone."""
        image = grab_window(self.window)
        if distance(self.colour_at_right(image), COMPANION_GREEN) > 8:
            image.save_png(artifact_path(picture))
            check(False, f"after {what} the window no longer shows the companion")
        check(self.desktop_asked() == expected,
              f"after {what} the desktop's handler was asked for {self.desktop_asked()}, "
              f"not {expected}")


def links_leave_for_the_desktop_and_the_window_stays_on_the_companion(program):
    rows = RowsOnTheCompanion(
        program,
        {"/": (200, {}, PAGE), "/suite": (200, {}, NEXT_PAGE),
         "/ailleurs": (302, {"Location": "http://127.0.0.1:8766/redirigee"}, "")},
        {"/cadre": (200, {}, "<body style='background:#fff'>cadre</body>"),
         "/page": (200, {}, NEXT_PAGE)},
        ROW)
    launcher, companion, other_site = rows.launcher, rows.companion, rows.other_site
    try:
        rows.wait_for_the_page()
        expected = []
        for index, (what, _, address) in enumerate(ROWS):
            rows.click_and_wait(index, 200, f"the {what}", address, expected)
            if what == "same-origin link":
                rows.shows(NEXT_PAGE_BLUE, "the companion's next page after the same-origin link")
                continue
            time.sleep(1)
            rows.check_on_the_companion(f"the {what}", expected,
                                        "links-" + what.replace(" ", "-") + ".png")
            check(len(visible_windows_of(launcher.process.pid)) == 1,
                  f"after the {what} the launcher shows more than one window")
        check(companion.asked.count("/") == 1,
              f"the companion's page was loaded again: {companion.asked}")
        # The script's navigation to the site that answers was handed out
        # before anything reached that site.
        check(other_site.asked == ["/cadre"], f"the other site was asked for {other_site.asked}")
        check(not any(line.startswith("file:") for line in rows.desktop_asked()),
              "the desktop's handler was asked for a file: address")
        launcher.close_in_silence()
    finally:
        launcher.end()


def without_a_handler_links_change_nothing_and_nothing_is_shown(program):
    """No program of the desktop takes these addresses: the launcher says
    nothing and keeps its one window on the companion. The system's data
    stays in reach, but for its desktop entries."""
    data = pathlib.Path(tempfile.mkdtemp(prefix="bramil-links."))
    for entry in pathlib.Path("/usr/share").iterdir():
        if entry.name != "applications":
            (data / entry.name).symlink_to(entry)
    companion = Site(8765, {"/": (200, {}, PAGE)})
    environment = dict(os.environ, XDG_DATA_DIRS=str(data))
    launcher = Launcher(program, environment)
    window = launcher.window
    try:
        wait_until(lambda: "/" in companion.asked, 60, "the launcher to load the companion")
        geometry = Geometry(window)
        wait_until(lambda: distance(grab_window(window).pixel(geometry.width - 20, ROW // 2),
                                    COMPANION_GREEN) <= 8, 20, "the companion's page on screen")
        for index in (0, 1, 2, 4):
            subprocess.run(["xdotool", "mousemove", str(geometry.x + 200),
                            str(geometry.y + index * ROW + ROW // 2), "click", "1"], check=True)
        time.sleep(3)
        check(distance(grab_window(window).pixel(geometry.width - 20, ROW // 2),
                       COMPANION_GREEN) <= 8, "the window no longer shows the companion")
        check(len(visible_windows_of(launcher.process.pid)) == 1,
              "the launcher shows more than one window")
        launcher.close_in_silence()
    finally:
        launcher.end()


# Roads off the companion that no rule may let through: each row, of the
# companion's page or of a frame of another origin in it, its markup, and
# the address the desktop's handler must be asked for, if any.
OFF_ROW = 40
OFF_ROWS = [
    ("about:blank", '<a href="about:blank" target="_top">vide</a>', None),
    ("the private origin", '<a href="bramil://app/index.html">chargement</a>', None),
    ("a data: link", '<a href="data:text/html,<p>donnees</p>">donnees</a>', None),
    ("a blob: page", '<a onclick="location.href=URL.createObjectURL(new Blob('
     '[\'<p>blob</p>\'], {type: \'text/html\'}))">blob</a>', None),
    ("a redirect to the private origin", '<a href="/vers-chargement">r1</a>', None),
    ("a redirect to file:", '<a href="/vers-fichier">r2</a>', None),
    ("a redirect to data:", '<a href="/vers-donnees">r3</a>', None),
    ("a redirect to another origin", '<a href="/ailleurs">r4</a>',
     "http://127.0.0.1:8766/redirigee"),
]
FRAME_ROWS = [
    ("about:blank from the frame", '<a href="about:blank" target="_top">vide</a>', None),
    ("the private origin from the frame",
     '<a href="bramil://app/index.html" target="_top">chargement</a>', None),
    ("data: from the frame", '<a href="data:text/html,<p>x</p>" target="_top">donnees</a>', None),
    ("another origin from the frame", '<a href="http://ailleurs.invalid/cadre" target="_top">'
     'ailleurs</a>', "http://ailleurs.invalid/cadre"),
]


def rows_page(row, rows, frame_height=None, head="", after=""):
    """A page of the companion's green whose `rows` (what, markup, ...) are
    links `row` pixels high, then a frame of the other site `frame_height`
    pixels high, if any, then `after`; `head` goes before its style."""
    frame = ("<iframe src='http://127.0.0.1:8767/cadre' style='display:block;border:0;"
             "width:300px;height:%dpx'></iframe>" % frame_height if frame_height else "")
    return ("<!doctype html><html><head><meta charset='utf-8'>%s<style>html, body { margin: 0; "
            "background: #2e7d32; } a { display: block; height: %dpx; color: #fff; "
            "font: 16px sans-serif; }</style></head><body>%s%s%s</body></html>"
            % (head, row, "".join(entry[1] for entry in rows), frame, after))


OFF_PAGE = rows_page(OFF_ROW, OFF_ROWS, OFF_ROW * len(FRAME_ROWS),
                     after="<a href='/suite'>suite</a>")
FRAME_PAGE = rows_page(OFF_ROW, FRAME_ROWS)


def no_road_off_the_companion_strands_the_window(program):
    rows = RowsOnTheCompanion(
        program,
        {"/": (200, {}, OFF_PAGE), "/suite": (200, {}, NEXT_PAGE),
         "/vers-chargement": (302, {"Location": "bramil://app/index.html"}, ""),
         "/vers-fichier": (302, {"Location": "file:///etc/hostname"}, ""),
         "/vers-donnees": (302, {"Location": "data:text/html,<p>x</p>"}, ""),
         "/ailleurs": (302, {"Location": "http://127.0.0.1:8766/redirigee"}, "")},
        {"/cadre": (200, {}, FRAME_PAGE)},
        OFF_ROW)
    launcher = rows.launcher
    try:
        rows.wait_for_the_page()
        expected = []
        table = list(OFF_ROWS) + list(FRAME_ROWS)
        for index, (what, _, address) in enumerate(table):
            rows.click_and_wait(index, 100, what, address, expected)
            rows.check_on_the_companion(what, expected,
                                        "hors-route-" + what.replace(" ", "-") + ".png")
        rows.click_row(len(table), 100)
        rows.shows(NEXT_PAGE_BLUE, "the companion's next page: the companion still answers")
        launcher.close_in_silence()
    finally:
        launcher.end()


# A frame of another origin on the companion's page, and where its rows send
# it: each place serves the same rows again, so the frame can be clicked on.
FRAME_ROW = 40
FRAME_PLACES = [
    ("a link to the frame's own origin",
     '<a href="http://127.0.0.1:8767/meme-origine">meme</a>', "other", "/meme-origine"),
    ("a link to another origin",
     '<a href="http://127.0.0.2:8766/autre-origine">autre</a>', "third", "/autre-origine"),
    ("a GET form to another origin",
     '<form action="http://127.0.0.2:8766/formulaire" method="get" style="margin:0">'
     '<input type="hidden" name="q" value="secret"><button style="display:block;width:300px;'
     'height:40px;margin:0">envoyer</button></form>', "third", "/formulaire?q=secret"),
    ("the frame's script navigation to another origin",
     '<a href="#" onclick="location.href=\'http://127.0.0.2:8766/script\';return false">script</a>',
     "third", "/script"),
]
FRAME_ROWS_PAGE = rows_page(FRAME_ROW, FRAME_PLACES)
FRAMED_PAGE = rows_page(OFF_ROW, [], FRAME_ROW * len(FRAME_PLACES),
                        after="<a href='#' onclick='history.back();return false'>retour</a>")
NOT_KEPT = {"Cache-Control": "no-store"}


def a_frame_goes_wherever_it_is_sent_and_nothing_of_it_reaches_the_desktop(program):
    """Links, forms and scripts of a frame of another origin move the frame,
    to its own origin or another, and back in history; the window stays on
    the companion and the desktop's handler is given nothing."""
    frame = (200, NOT_KEPT, FRAME_ROWS_PAGE)
    rows = RowsOnTheCompanion(
        program, {"/": (200, {}, FRAMED_PAGE)},
        {"/cadre": frame, "/meme-origine": frame},
        FRAME_ROW,
        {path: frame for _, _, site, path in FRAME_PLACES if site == "third"})
    launcher = rows.launcher
    sites = {"other": rows.other_site, "third": rows.third_site}
    try:
        rows.wait_for_the_page()
        for index, (what, _, site, path) in enumerate(FRAME_PLACES):
            asked = list(sites[site].asked)
            rows.click_row(index, 100)
            wait_until(lambda: sites[site].asked == asked + [path], 20,
                       f"the frame to go to {path} after {what}")
            rows.check_on_the_companion(what, [], "cadre-" + what.replace(" ", "-") + ".png")
        # Back in history is the frame's step, to the form's answer.
        rows.click_row(len(FRAME_PLACES), 20)
        wait_until(lambda: rows.third_site.asked[-1:] == ["/formulaire?q=secret"]
                   and len(rows.third_site.asked) == 4, 20, "the frame to step back")
        time.sleep(1)
        rows.check_on_the_companion("the frame's step back", [], "cadre-retour.png")
        check(rows.companion.asked == ["/"], f"the companion was asked for {rows.companion.asked}")
        launcher.close_in_silence()
    finally:
        launcher.end()


# What the companion's page, and a frame of another origin in it, send the
# window to on the third origin, and that the desktop's handler must be
# given without the window having asked that origin for anything.
UNFETCHED_ROW = 40
UNFETCHED = [
    ("a script navigation",
     '<a href="#" onclick="location.href=\'http://127.0.0.2:8766/script\';return false">script</a>',
     "http://127.0.0.2:8766/script"),
    ("a meta refresh", '<a href="/rafraichir">rafraichir</a>', "http://127.0.0.2:8766/rafraichie"),
    ("a link redirected there", '<a href="/ailleurs">redirigee</a>',
     "http://127.0.0.2:8766/redirigee"),
]
TOP_FROM_FRAME = [
    ("a frame's link to the top window",
     '<a href="http://127.0.0.2:8766/haut" target="_top">haut</a>', "http://127.0.0.2:8766/haut"),
    ("a frame's script navigation of the top window",
     '<a href="#" onclick="top.location.href=\'http://127.0.0.2:8766/haut-script\';'
     'return false">haut-script</a>', "http://127.0.0.2:8766/haut-script"),
]
TOP_FRAME_PAGE = rows_page(UNFETCHED_ROW, TOP_FROM_FRAME)


def unfetched_page(head=""):
    return rows_page(UNFETCHED_ROW, UNFETCHED, UNFETCHED_ROW * len(TOP_FROM_FRAME), head)


def what_leaves_for_the_desktop_is_never_fetched_by_the_window_first(program):
    """A script navigation, a meta refresh, a redirect after a link and a
    frame's navigations of the top window, all to an origin that answers:
    each address goes to the desktop's handler, and that origin never hears
    from the window."""
    rows = RowsOnTheCompanion(
        program,
        {"/": (200, {}, unfetched_page()),
         "/rafraichir": (200, {}, unfetched_page(
             "<meta http-equiv='refresh' content='0;url=http://127.0.0.2:8766/rafraichie'>")),
         "/ailleurs": (302, {"Location": "http://127.0.0.2:8766/redirigee"}, "")},
        {"/cadre": (200, {}, TOP_FRAME_PAGE)},
        UNFETCHED_ROW,
        {"/" + address.rsplit("/", 1)[1]: (200, {}, NEXT_PAGE)
         for _, _, address in UNFETCHED + TOP_FROM_FRAME})
    launcher = rows.launcher
    try:
        rows.wait_for_the_page()
        expected = []
        for index, (what, _, address) in enumerate(UNFETCHED + TOP_FROM_FRAME):
            rows.click_and_wait(index, 100, what, address, expected)
            time.sleep(0.5)
            rows.check_on_the_companion(what, expected, "sans-requete-" + what.replace(" ", "-")
                                        + ".png")
        check(rows.third_site.asked == [],
              f"the origin handed to the desktop was asked for {rows.third_site.asked}")
        launcher.close_in_silence()
    finally:
        launcher.end()


CASES = {
    "a_frame_goes_wherever_it_is_sent_and_nothing_of_it_reaches_the_desktop":
        a_frame_goes_wherever_it_is_sent_and_nothing_of_it_reaches_the_desktop,
    "what_leaves_for_the_desktop_is_never_fetched_by_the_window_first":
        what_leaves_for_the_desktop_is_never_fetched_by_the_window_first,
    "no_road_off_the_companion_strands_the_window": no_road_off_the_companion_strands_the_window,
    "without_a_handler_links_change_nothing_and_nothing_is_shown":
        without_a_handler_links_change_nothing_and_nothing_is_shown,
    "links_leave_for_the_desktop_and_the_window_stays_on_the_companion":
        links_leave_for_the_desktop_and_the_window_stays_on_the_companion,
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
