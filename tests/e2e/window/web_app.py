"""The companion as a web application in the launcher's window, as it is in
a browser's app window: its own new windows, its cookies, its unsaved work
asked about on closing, its permissions asked of the user, the keys people
use. The companion is a server of this script's own on 127.0.0.1:8765,
already answering when the launcher starts; its pages tell it what they see
by asking for /rapport?... . The desktop's handler is the recording program
of links.py.
Usage: web_app.py <case> <bramil program>"""

import contextlib
import http.server
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from accessibility import SYSTEM_PYTHON, AccessibleSession
from links import Site, recorded, register_recorder
from manifest import manifest
from screen import (Geometry, Launcher, check, distance, grab_window, run_case,
                    send_close_request, utf8_title, visible_windows_of, wait_until)

GREEN = (0x2E, 0x7D, 0x32)
BLUE = (0x15, 0x65, 0xC0)
ROW = 60
STYLE = ("<style>html, body { margin: 0; } a, button { display: block; height: %dpx; width: 100%%;"
         " border: 0; padding: 0; color: #fff; background: none; font: 18px sans-serif; "
         "text-align: left; }</style>" % ROW)


def page(title, colour, body, script=""):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>%s</title>%s</head>"
            "<body style='background:%s;min-height:100vh'>%s<script>%s</script></body></html>"
            % (title, STYLE, colour, body, script))


# Tells the companion what a page saw, by a request it records.
REPORT = "function report(what) { fetch('/rapport?' + what); }"


class Companion:
    """The companion's server: `answer(path, query)` gives (status, headers,
    body) for each GET; every request is kept with its headers."""

    def __init__(self, answer):
        self.requests = []
        companion = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                companion.requests.append((self.path, dict(self.headers)))
                parsed = urllib.parse.urlsplit(self.path)
                status, headers, body = answer(parsed.path, urllib.parse.parse_qs(parsed.query))
                data = body.encode()
                self.send_response(status)
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 8765), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def paths(self):
        return [path for path, _ in self.requests]

    def reports(self):
        return [urllib.parse.unquote(path.split("?", 1)[1]) for path in self.paths()
                if path.startswith("/rapport?")]

    def wait_for_report(self, what, timeout=20):
        wait_until(lambda: what in self.reports(), timeout, f"the page to report {what!r}")

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class App:
    """The launcher on the companion, the desktop's handler recording what it
    is given; ready once the companion's first page shows."""

    def __init__(self, program, answer, environment=None, late=False):
        """late: the companion starts only once the loading page has shown
        for a while, so that the window's history held it first."""
        self.record = pathlib.Path(tempfile.mkdtemp(prefix="bramil-appli.")) / "record"
        register_recorder(self.record)
        if not late:
            self.companion = Companion(answer)
        self.launcher = Launcher(program, environment)
        self.window = self.launcher.window
        if late:
            time.sleep(1.5)
            self.companion = Companion(answer)
        wait_until(lambda: "/" in self.companion.paths(), 60, "the launcher to load the companion")
        self.geometry = Geometry(self.window)
        self.shows(self.window, GREEN, "the companion's first page")

    def windows(self):
        return visible_windows_of(self.launcher.process.pid)

    def shows(self, window, colour, what, timeout=20):
        geometry = Geometry(window)
        wait_until(lambda: distance(grab_window(window).pixel(geometry.width - 10,
                                                              geometry.height - 10),
                                    colour) <= 8, timeout, what)

    def click(self, window, row):
        geometry = Geometry(window)
        subprocess.run(["xdotool", "mousemove", str(geometry.x + 100),
                        str(geometry.y + row * ROW + ROW // 2), "click", "1"], check=True)

    def new_window(self, before, what):
        """The one window more than `before` that the launcher shows."""
        found = wait_until(lambda: [w for w in self.windows() if w not in before], 20,
                           f"a window for {what}")
        check(len(found) == 1, f"{what} opened {len(found)} windows")
        return found[0]

    def desktop_asked(self):
        return recorded(self.record)

    def close(self):
        status = self.launcher.close()
        written = "".join(self.launcher.errors)
        check(not written.strip(), f"the launcher wrote {written!r}")
        return status

    def end(self):
        self.launcher.end()
        self.companion.stop()


# The companion's first page: each row opens a window of its own a way web
# applications do, and tells what the page got back.
OPENINGS = [
    ("a link with target=_blank", "lien",
     "<a href='/fenetre?via=lien' target='_blank'>lien</a>"),
    ("window.open with an address", "script",
     "<button onclick=\"report('script=' + (window.open('/fenetre?via=script') ? 'fenetre' : 'rien'))\">"
     "script</button>"),
    ("window.open empty, then its location", "vide",
     "<button onclick=\"const w = window.open(''); report('vide=' + (w ? 'fenetre' : 'rien'));"
     " setTimeout(() => { w.location = '/fenetre?via=vide'; }, 300)\">vide</button>"),
]
OTHER_ORIGIN = "http://ailleurs.invalid/depuis-la-fenetre"


def windows_answer(path, query):
    if path == "/":
        return 200, [("Set-Cookie", "session=ouverte; Path=/")], page(
            "Compagnon", "#2e7d32", "".join(markup for _, _, markup in OPENINGS), REPORT)
    if path == "/fenetre":
        via = query.get("via", ["?"])[0]
        return 200, [], page(
            "Fenêtre " + via, "#1565c0",
            "<a href='%s'>ailleurs</a><button onclick='window.close()'>fermer</button>" % OTHER_ORIGIN,
            REPORT + "report('ouverte=%s&opener=' + (window.opener ? 'oui' : 'non'));" % via)
    return 404, [], "absent"


def the_companion_s_own_new_windows_open_as_windows_of_the_application(program):
    app = App(program, windows_answer)
    try:
        main = app.window
        for index, (what, via, _) in enumerate(OPENINGS):
            before = app.windows()
            app.click(main, index)
            opened = app.new_window(before, what)
            app.shows(opened, BLUE, f"the companion's page in the window of {what}")
            app.companion.wait_for_report(f"ouverte={via}&opener=" +
                                          ("non" if via == "lien" else "oui"))
            if via != "lien":
                app.companion.wait_for_report(f"{via}=fenetre")
            wait_until(lambda: utf8_title(opened) == f"Fenêtre {via}", 10,
                       f"the window of {what} to take its page's title")
            size = Geometry(opened)
            check((size.width, size.height) == (app.geometry.width, app.geometry.height),
                  f"the window of {what} is {size}, not the main window's {app.geometry}")
            cookies = [headers.get("Cookie") for path, headers in app.companion.requests
                       if path == f"/fenetre?via={via}"]
            check(cookies == ["session=ouverte"],
                  f"the window of {what} sent the cookies {cookies}, not the main window's")
            if index == 0:
                # Its own links keep to the same rule as the main window's.
                app.click(opened, 0)
                wait_until(lambda: app.desktop_asked() == [OTHER_ORIGIN], 20,
                           "the desktop's handler to get the other origin's link")
                app.shows(opened, BLUE, "the companion's page after the other origin's link")
            # It closes on its own, by the user or by its page, and the
            # application goes on.
            if index == 1:
                app.click(opened, 1)
            else:
                send_close_request(opened)
            wait_until(lambda: opened not in app.windows(), 20, f"the window of {what} to close")
            check(app.launcher.process.poll() is None,
                  f"closing the window of {what} ended the launcher")
            check(app.windows() == [main], f"the launcher shows {app.windows()}, not {[main]}")
        check(app.desktop_asked() == [OTHER_ORIGIN],
              f"the desktop's handler was given {app.desktop_asked()}")
        # The main window takes the pages' windows with it.
        before = app.windows()
        app.click(main, 1)
        app.new_window(before, "one more window")
        check(app.close() == 0, "the launcher did not end with status 0")
    finally:
        app.end()


def cookies_answer(path, query):
    if path == "/":
        return 200, [("Set-Cookie", "connexion=gardee; Max-Age=2592000; Path=/; HttpOnly"),
                     ("Set-Cookie", "passage=court; Path=/")], page("Compagnon", "#2e7d32", "")
    return 404, [], "absent"


def a_cookie_with_a_lifetime_is_sent_again_after_a_restart(program):
    """A login's cookie lasts its 30 days across a restart, kept with the
    rest of the browsing data; a session's cookie ends with the session."""
    def cookies_sent(app):
        return [headers.get("Cookie") for path, headers in app.companion.requests if path == "/"]
    for launch, expected in enumerate([[None], ["connexion=gardee"]]):
        app = App(program, cookies_answer)
        try:
            check(cookies_sent(app) == expected,
                  f"launch {launch + 1} sent the cookies {cookies_sent(app)}, not {expected}")
            check(app.close() == 0, "the launcher did not end with status 0")
        finally:
            app.end()
    store = pathlib.Path(os.environ["XDG_DATA_HOME"], manifest()["identifier"], "cookies.sqlite")
    check(store.is_file(), f"no cookie store at {store}")


# The companion's page of work: "lire" only reads, "écrire" leaves work
# unsaved, which the page's beforeunload handler then asks about.
WORK = page("Compagnon", "#2e7d32",
            "<button onclick=\"report('lu')\">lire</button>"
            "<button onclick=\"document.body.dataset.modifie = 1; report('ecrit')\">écrire</button>",
            REPORT + "addEventListener('beforeunload', event => { report('avant');"
            " if (document.body.dataset.modifie) { event.preventDefault(); event.returnValue = ''; }"
            " });")


def work_answer(path, query):
    return (200, [], WORK) if path == "/" else (404, [], "absent")


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def a_page_with_unsaved_work_is_asked_before_the_window_closes(program):
    """The close asks the page: with nothing unsaved the window closes at
    once, its beforeunload handler run; with unsaved work the engine asks
    the user, and the window stays if the user stays, then goes once the
    user leaves. A session's end waits on no page."""
    def corner_dimmed(app):
        geometry = Geometry(app.window)
        return distance(grab_window(app.window).pixel(geometry.width - 10, geometry.height - 10),
                        GREEN) > 8

    @contextlib.contextmanager
    def unsaved_work():
        """The app, once the user has typed something the page keeps unsaved."""
        app = App(program, work_answer)
        try:
            app.click(app.window, 1)
            app.companion.wait_for_report("ecrit")
            yield app
        finally:
            app.end()

    app = App(program, work_answer)
    try:
        app.click(app.window, 0)
        app.companion.wait_for_report("lu")
        send_close_request(app.window)
        check(app.launcher.process.wait(timeout=10) == 0, "the launcher did not end with status 0")
        check("avant" in app.companion.reports(), "the page was not asked before the window closed")
    finally:
        app.end()

    with unsaved_work() as app:
        send_close_request(app.window)
        wait_until(lambda: corner_dimmed(app), 20, "the engine to ask about the unsaved work")
        key("Escape")
        app.shows(app.window, GREEN, "the page again once the user stays")
        time.sleep(1)
        check(app.launcher.process.poll() is None, "the window closed though the user stayed")
        app.click(app.window, 0)
        wait_until(lambda: app.companion.reports().count("lu") == 1, 20,
                   "the page to answer once the user stayed")
        send_close_request(app.window)
        wait_until(lambda: corner_dimmed(app), 20, "the engine to ask again")
        key("Return")
        check(app.launcher.process.wait(timeout=20) == 0,
              "the launcher did not end with status 0 once the user left")

    with unsaved_work() as app:
        app.launcher.process.send_signal(signal.SIGTERM)
        check(app.launcher.process.wait(timeout=10) == 0,
              "the session's end waited on the page or did not end with status 0")


# Dialogs of the engine's that hold the window, each opened from the
# companion's first row.
DIALOGS = [
    ("the print dialog", "<button onclick='window.print()'>imprimer</button>"),
    ("the file chooser", "<input type='file' style='display:block;height:%dpx;width:100%%'>" % ROW),
    ("the save dialog", "<a href='/notes' download='notes.txt'>enregistrer</a>"),
]


def a_close_while_a_dialog_of_the_engine_is_open_closes_the_window(program):
    for what, markup in DIALOGS:
        app = App(program, lambda path, query, markup=markup: (
            (200, [], page("Compagnon", "#2e7d32", markup)) if path == "/"
            else (200, [], "notes")))
        try:
            before = app.windows()
            app.click(app.window, 0)
            app.new_window(before, what)
            send_close_request(app.window)
            try:
                status = app.launcher.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                status = None
            check(status == 0, f"with {what} open, the close left the launcher {status}")
        finally:
            app.end()


NOTIFICATIONS = page(
    "Compagnon", "#2e7d32",
    "<button onclick=\"Notification.requestPermission().then(p => report('reponse=' + p))\">"
    "demander</button>"
    "<button onclick=\"new Notification('Coucou', {body: 'Bramil pense à toi'});"
    " report('montree')\">montrer</button>"
    "<iframe src='http://127.0.0.1:8766/cadre'></iframe>",
    REPORT + "report('etat=' + Notification.permission);")
# A frame of another origin asks too, and tells the companion its answer.
FRAME = ("<!doctype html><script>Notification.requestPermission().then(p =>"
         " fetch('http://127.0.0.1:8765/rapport?cadre=' + p, {mode: 'no-cors'}));</script>")
SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_service.py")


def notifications_answer(path, query):
    return (200, [], NOTIFICATIONS) if path == "/" else (404, [], "absent")


def notifications_are_asked_for_remembered_and_shown_by_the_desktop(program):
    """A notification request of the companion's page is asked of the user
    on the window, in French; the answer holds after a restart without
    asking again; notifications allowed reach the desktop's notification
    service on the session bus. A frame of another origin is refused, and
    nothing is asked for it."""
    shown = pathlib.Path(tempfile.mkdtemp(prefix="bramil-notifications.")) / "shown"
    answers = pathlib.Path(os.environ["XDG_DATA_HOME"], manifest()["identifier"],
                           "permissions.ini")
    other_site = Site(8766, {"/cadre": (200, {}, FRAME)})
    with AccessibleSession() as session:
        service = subprocess.Popen([SYSTEM_PYTHON, SERVICE, str(shown)], env=session.environment,
                                   stdout=subprocess.PIPE, text=True)
        try:
            check(service.stdout.readline().strip() == "ready",
                  "the notification service did not start")
            for button, state in (("Refuser", "denied"), ("Autoriser", "granted")):
                answers.unlink(missing_ok=True)
                for launch in ("asked", "remembered"):
                    app = App(program, notifications_answer, session.environment)
                    try:
                        app.companion.wait_for_report("cadre=denied")
                        # WebKit tells a page it was refused only once it asks.
                        app.companion.wait_for_report(
                            "etat=" + (state if (launch, state) == ("remembered", "granted")
                                       else "default"))
                        app.click(app.window, 0)
                        if launch == "asked":
                            pressed = wait_until(
                                lambda: (lambda out: out if "pressed" in out else None)(
                                    session.run_client("press", button)), 20, "the prompt")
                            check(pressed == ["label Bramil aimerait t'envoyer des notifications",
                                              "pressed"],
                                  f"the prompt read {pressed}")
                        app.companion.wait_for_report("reponse=" + state)
                        check(session.run_client("press", button) == ["absent"],
                              f"the prompt stayed, or came back once {launch}")
                        if state == "granted":
                            app.click(app.window, 1)
                            app.companion.wait_for_report("montree")
                            wait_until(lambda: shown.exists() and shown.read_text(
                                encoding="utf-8").count("Coucou\tBramil pense à toi\n")
                                       == (1 if launch == "asked" else 2), 20,
                                       "the desktop's service to be asked to show it")
                        check(app.companion.reports().count("reponse=" + state) == 1,
                              f"the page had {app.companion.reports()}")
                        check(app.launcher.close() == 0, "the launcher did not end with status 0")
                    finally:
                        app.end()
            check(answers.stat().st_mode & 0o077 == 0, f"{answers} is open to others")
        finally:
            service.kill()
            service.wait()


KEYS_PAGE = page("Compagnon", "#2e7d32", "<a href='/suite'>suite</a><a href='/garde'>garde</a>")
NEXT_PAGE = page("Suite", "#1565c0", "")
# A page that takes F5 for itself, as a browser lets it.
KEEPING_PAGE = page("Garde", "#6a1b9a", "",
                    REPORT + "addEventListener('keydown', event => { if (event.key == 'F5') {"
                    " event.preventDefault(); report('gardee'); } });")
PURPLE = (0x6A, 0x1B, 0x9A)


def keys_answer(path, query):
    pages = {"/": KEYS_PAGE, "/suite": NEXT_PAGE, "/garde": KEEPING_PAGE}
    return (200, [], pages[path]) if path in pages else (404, [], "absent")


def the_keys_people_use_move_back_forward_and_reload_as_in_a_browser(program):
    """Alt+Left and Alt+Right and the mouse's back and forward buttons step
    through the companion's history; F5, Ctrl+R and Shift+F5 reload its
    page; a page that handles F5 itself keeps it."""
    app = App(program, keys_answer)
    try:
        main = app.window
        app.click(main, 0)
        app.shows(main, BLUE, "the companion's next page")
        for back, forward, what in (("alt+Left", "alt+Right", "the keys"),
                                    ("8", "9", "the mouse's buttons")):
            step = (lambda keys: lambda: key(keys)) if what == "the keys" else (
                lambda button: lambda: subprocess.run(["xdotool", "click", button], check=True))
            step(back)()
            app.shows(main, GREEN, f"the first page again, back by {what}")
            step(forward)()
            app.shows(main, BLUE, f"the next page again, forward by {what}")
        for keys in ("F5", "ctrl+r", "shift+F5"):
            asked = app.companion.paths().count("/suite")
            key(keys)
            wait_until(lambda: app.companion.paths().count("/suite") == asked + 1, 20,
                       f"{keys} to reload the page")
        key("alt+Left")
        app.shows(main, GREEN, "the first page again")
        app.click(main, 1)
        app.shows(main, PURPLE, "the page that keeps F5")
        key("F5")
        app.companion.wait_for_report("gardee")
        time.sleep(1)
        check(app.companion.paths().count("/garde") == 1, "F5 reloaded a page that kept it")
        check(app.close() == 0, "the launcher did not end with status 0")
    finally:
        app.end()


# Each page tells how long the window's history is as it shows, and that
# it asks to close its window; the first leads to the second.
HISTORY_FIRST = page("Compagnon", "#2e7d32",
                     "<a href='/suite'>suite</a>"
                     "<button onclick=\"report('fermer=premiere'); window.close()\">fermer</button>",
                     REPORT + "report('premiere=' + history.length);")
HISTORY_NEXT = page("Suite", "#1565c0",
                    "<button onclick=\"report('fermer=suite'); window.close()\">fermer</button>",
                    REPORT + "report('suite=' + history.length);")


def history_answer(path, query):
    pages = {"/": HISTORY_FIRST, "/suite": HISTORY_NEXT}
    return (200, [], pages[path]) if path in pages else (404, [], "absent")


def the_companion_s_first_page_is_the_window_s_whole_history_and_then_a_browser_s_rule_holds(program):
    """The hand-over takes the loading page's place in the window's
    history: the companion's first page is all of it, and Back from there
    goes nowhere. Once the user has followed one of its links, the history
    holds two pages and the page's window.close() is refused, as a browser
    refuses it to a window with history, on either page; the close button
    still closes."""
    app = App(program, history_answer, late=True)
    try:
        main = app.window
        app.companion.wait_for_report("premiere=1")
        key("alt+Left")
        time.sleep(2)
        app.shows(main, GREEN, "the companion's first page after Back")
        app.click(main, 0)
        app.shows(main, BLUE, "the companion's next page")
        app.companion.wait_for_report("suite=2")
        for row, which, colour in ((0, "suite", BLUE), (1, "premiere", GREEN)):
            app.click(main, row)
            app.companion.wait_for_report("fermer=" + which)
            time.sleep(2)
            check(app.launcher.process.poll() is None,
                  f"window.close() from the {which} page closed a window with history")
            app.shows(main, colour, f"the {which} page once its close was refused")
            if which == "suite":
                key("alt+Left")
                app.shows(main, GREEN, "the first page again, back from the next")
        check(app.companion.paths().count("/") == 1
              and app.companion.reports().count("premiere=1") == 1,
              f"the first page was loaded again: {app.companion.paths()}")
        check(app.close() == 0, "the launcher did not end with status 0")
    finally:
        app.end()


CASES = {case.__name__: case for case in [
    the_companion_s_own_new_windows_open_as_windows_of_the_application,
    a_cookie_with_a_lifetime_is_sent_again_after_a_restart,
    a_page_with_unsaved_work_is_asked_before_the_window_closes,
    a_close_while_a_dialog_of_the_engine_is_open_closes_the_window,
    notifications_are_asked_for_remembered_and_shown_by_the_desktop,
    the_keys_people_use_move_back_forward_and_reload_as_in_a_browser,
    the_companion_s_first_page_is_the_window_s_whole_history_and_then_a_browser_s_rule_holds,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
