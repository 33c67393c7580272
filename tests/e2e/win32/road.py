#!/usr/bin/env python3
"""The whole Windows road of the real bramil.exe under Wine, against the
stand-in WebView2 runtime installed in the test's own prefix as the runtime
installs itself. Run inside isolated.sh --display and
own_wine_prefix.sh --unix, so port 8765, the X server and the wineserver
are the test's own.
    road.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import hashlib
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from manifest import manifest
from wine import windows_path

RUNTIME_VERSION = "131.0.2903.70"
RUNTIME_FOLDER = r"C:\Program Files (x86)\Microsoft\EdgeWebView\Application" + "\\" + RUNTIME_VERSION
CLIENT_STATE = (r"Software\Wow6432Node\Microsoft\EdgeUpdate\ClientState"
                r"\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}")
TITLE = "Bramil – compagnon bienveillant"
PRIVATE_ORIGIN = "https://bramil.invalid"
COMPANION = "http://127.0.0.1:8765/"
FAILURE_MARK = "document.body.classList.add('echec')"
PAGE = {"/index.html": ("index.html", "text/html"),
        "/chargement.css": ("chargement.css", "text/css"),
        "/bramil.png": ("bramil.png", "image/png")}


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


class Journal:
    def __init__(self, path):
        self.path = path

    def events(self):
        try:
            text = self.path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in text.splitlines(keepends=True) if line.endswith("\n")]

    def where(self, event, **fields):
        return [e for e in self.events()
                if e["event"] == event and all(e.get(k) == v for k, v in fields.items())]

    def calls(self, method):
        return self.where("call", method=method)

    def wait(self, description, condition, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = condition(self)
            if found:
                return found
            time.sleep(0.1)
        raise Failed("waited %d s for %s" % (seconds, description))


def install_runtime(standin, hive):
    """Lays the stand-in out where the runtime installs itself and registers
    it the way Microsoft's loader was seen to look for it."""
    prefix = pathlib.Path(os.environ["WINEPREFIX"])
    folder = prefix / "drive_c" / RUNTIME_FOLDER[3:].replace("\\", "/") / "EBWebView" / "x64"
    folder.mkdir(parents=True)
    shutil.copy(standin, folder / "EmbeddedBrowserWebView.dll")
    subprocess.run(["wine", "reg", "add", hive + "\\" + CLIENT_STATE, "/v", "EBWebView", "/t", "REG_SZ",
                    "/d", RUNTIME_FOLDER, "/f"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class Layout:
    """An installed layout: the launcher, maybe Microsoft's loader beside it,
    app\\server.py and py.exe, in a folder whose name holds a space."""

    def __init__(self, paths, root, with_loader=True, with_script=True, interpreter=True):
        self.root = root / "Mes programmes" / "Bramil"
        (self.root / "app").mkdir(parents=True)
        shutil.copy(paths["launcher"], self.root / "bramil.exe")
        if with_loader:
            shutil.copy(paths["loader"], self.root / "WebView2Loader.dll")
        if with_script:
            (self.root / "app" / "server.py").write_text("print('server')\n")
        self.report = self.root / "py.report"
        self.served = root / "served.log"
        if interpreter:
            shutil.copy(paths["interpreter"], self.root / "py.exe")
            (self.root / "py.behaviour").write_text(
                "report %s\nserve-after 1000 %s\n" % (windows_path(self.report), windows_path(self.served)))

    def interpreter_report(self):
        if not self.report.exists():
            return None
        report = {}
        for line in self.report.read_text().splitlines():
            key, _, value = line.partition(" ")
            report.setdefault(key, []).append(value)
        return report


def text_of(hex_value):
    return "" if hex_value == "-" else bytes.fromhex(hex_value).decode("utf-8")


LAUNCHES = []


class Launch:
    def __init__(self, paths, layout, journal, environment=None):
        self.paths = paths
        self.stderr_path = layout.root.parent / "stderr.txt"
        env = dict(os.environ, BRAMIL_STANDIN_JOURNAL=windows_path(journal.path), WINEDEBUG="-all")
        env.update(environment or {})
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(["wine", str(layout.root / "bramil.exe")], env=env,
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        LAUNCHES.append(self)

    def stderr(self):
        return self.stderr_path.read_bytes().decode("utf-8", "replace").replace("\r\n", "\n")

    def wait(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def probe(paths, *arguments, timeout=60):
    done = subprocess.run(["wine", paths["probe"], *arguments], capture_output=True, text=True,
                          timeout=timeout, env=dict(os.environ, WINEDEBUG="-all"))
    return done.returncode, done.stdout.replace("\r\n", "\n")


def describe_window(paths):
    status, out = probe(paths, "describe", "20000")
    check(status == 0, "no window of class bramil.host.window appeared")
    described = {"children": []}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        if key == "child":
            described["children"].append(value.split(" "))
        else:
            described[key] = value
    return described


def close_window(paths):
    status, _ = probe(paths, "close", "5000")
    check(status == 0, "the window could not be sent WM_CLOSE")


def nothing_left_running():
    try:
        subprocess.run(["wineserver", "-w"], timeout=30, check=False)
    except subprocess.TimeoutExpired:
        raise Failed("Windows processes still run 30 s after the launcher ended")


def page_answers_checks(journal, content_dir, policy):
    """The three page files were asked for once each and answered byte for
    byte, the document with the content security policy."""
    resources = journal.where("resource")
    for path, (name, content_type) in PAGE.items():
        uri = PRIVATE_ORIGIN + path
        asked = journal.where("request", uri=uri)
        check(len(asked) == 1, "%s asked for %d times, not once" % (uri, len(asked)))
        answers = [r for r in resources if r["uri"] == uri]
        check(len(answers) == 1 and answers[0]["answered"], "%s was not answered" % uri)
        answer = answers[0]
        expected = (content_dir / name).read_bytes()
        check(answer["status"] == 200 and answer["reason"] == "OK",
              "%s answered %s %s" % (uri, answer["status"], answer["reason"]))
        check(answer["body_size"] == len(expected) and
              answer["body_sha256"] == hashlib.sha256(expected).hexdigest(),
              "%s answered %d bytes that are not lanceur/chargement/%s" % (uri, answer["body_size"], name))
        headers = {n.lower(): v for n, v in answer["headers"]}
        check(headers.get("content-type") == content_type,
              "%s served as %r" % (uri, headers.get("content-type")))
        if content_type == "text/html":
            check(headers.get("content-security-policy") == policy,
                  "the document's policy header is %r" % headers.get("content-security-policy"))
        else:
            check("content-security-policy" not in headers, "%s carries a policy header" % uri)


def run_road(paths, work, environment=None, with_loader=True):
    """The launcher in an installed layout with py.exe, up to the companion's
    page; gives what the checks need, the window still open."""
    install_runtime(paths["standin"], "HKLM")
    layout = Layout(paths, work, with_loader=with_loader)
    journal = Journal(work / "journal.jsonl")
    launch = Launch(paths, layout, journal, environment)
    journal.wait("the companion's page to load",
                 lambda j: j.where("http_response") or j.where("http_failed"), seconds=45)
    return layout, journal, launch


def close_and_wait(paths, launch, interpreter_pid=None):
    waiter = None
    result = {}
    if interpreter_pid is not None:
        def wait_interpreter():
            result["interpreter"] = probe(paths, "await", str(interpreter_pid), "20000")[1].strip()
        waiter = threading.Thread(target=wait_interpreter)
        waiter.start()
        time.sleep(1)
    close_window(paths)
    status = launch.wait(20)
    check(status is not None, "the launcher still runs 20 s after WM_CLOSE")
    if waiter is not None:
        waiter.join()
    result["launcher"] = status
    return result


def case_whole_road(paths, work):
    # Wine's shell keeps no AppUserModelID; its trace of the call shows what
    # the launcher set.
    layout, journal, launch = run_road(paths, work, {"WINEDEBUG": "-all,fixme+shcore"})
    window = describe_window(paths)
    check(text_of(window["title"]) == TITLE, "window title %r" % text_of(window["title"]))
    check(window["client"] == "1100 820", "inner size %s, not 1100 820" % window["client"])
    views = [c for c in window["children"] if c[0] == "bramil.standin.view"]
    check(len(views) == 1 and views[0][1:] == ["1100", "820", "visible"],
          "the engine's child window is %s, not one visible 1100 x 820" % views)

    page_answers_checks(journal, paths["content"], paths["policy"])
    created = journal.calls("CreateCoreWebView2Controller")
    check(created, "no controller was asked for")
    application_id = created[0]["application_id"]
    if application_id.startswith("unreadable"):
        traced = 'SetCurrentProcessExplicitAppUserModelID L"%s"' % paths["identifier"]
        check(traced in launch.stderr(),
              "the AppUserModelID is %s and the launcher was not seen setting it" % application_id)
    else:
        check(application_id == paths["identifier"], "the AppUserModelID is %r" % application_id)
    # The window class's small icon is the icon group's own 16 px image, at
    # the size the system asks for small icons (16 at 96 dpi).
    check(created[0]["parent_small_icon"] == "16x16",
          "the window's small icon is %r" % created[0]["parent_small_icon"])

    report = layout.interpreter_report()
    check(report is not None, "py.exe was not started")
    program = windows_path(layout.root / "py.exe")
    script = windows_path(layout.root / "app" / "server.py")
    check([text_of(a) for a in report["shell-arg"]] == [program, script],
          "interpreter arguments %s" % [text_of(a) for a in report["shell-arg"]])
    check(text_of(report["command-line"][0]) == '"%s" "%s"' % (program, script),
          "command line %r" % text_of(report["command-line"][0]))
    check(text_of(report["cwd"][0]).rstrip("\\") == windows_path(layout.root / "app"),
          "working directory %r" % text_of(report["cwd"][0]))
    variables = [text_of(v) for v in report["env"]]
    check([v for v in variables if v.upper().startswith("BRAMIL_SANS_NAVIGATEUR=")] ==
          ["BRAMIL_SANS_NAVIGATEUR=1"], "BRAMIL_SANS_NAVIGATEUR not set once to 1")
    check(report["console-window"] == ["no"], "the interpreter has a console window")

    navigations = [c["uri"] for c in journal.calls("Navigate")]
    check(navigations == [PRIVATE_ORIGIN + "/index.html", COMPANION],
          "navigations %s" % navigations)
    responses = journal.where("http_response", uri=COMPANION)
    check(len(responses) == 1 and responses[0]["status"] == 200,
          "the companion's GET gave %s" % responses)
    check(layout.served.read_text().splitlines() == ["GET / HTTP/1.1"],
          "the companion received %r" % layout.served.read_text())
    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    check(all(e["thread"] == "ui" for e in journal.where("call")),
          "the host called the engine off its UI thread")
    check(journal.where("script_completed") == [], "a script was evaluated on the road")

    ended = close_and_wait(paths, launch, int(report["pid"][0]))
    check(ended["launcher"] != 9, "the launcher ended by fail-fast")
    check(ended.get("interpreter") == "exit 1",
          "the interpreter ended with %r, not exit code 1" % ended.get("interpreter"))
    nothing_left_running()
    starts = [line for line in layout.report.read_text().splitlines() if line.startswith("pid ")]
    check(len(starts) == 1, "the interpreter started %d times" % len(starts))


def case_focus(paths, work):
    _, journal, launch = run_road(paths, work)
    journal.wait("focus to move into the web view", lambda j: j.calls("MoveFocus"), seconds=5)
    journal.wait("the engine's window to get the focus", lambda j: j.where("focus_received"), seconds=5)
    close_and_wait(paths, launch)


def case_references(paths, work):
    """Closing the window closes the engine's objects once, uses none of them
    afterwards, and leaves no reference either way when the process ends."""
    _, journal, launch = run_road(paths, work)
    close_and_wait(paths, launch)
    nothing_left_running()
    closes = journal.calls("Close")
    check(len(closes) == 1, "the controller was closed %d times, not once" % len(closes))
    after = ["%s.%s" % (e["object"], e["method"]) for e in journal.where("call")
             if e["sequence"] > closes[0]["sequence"]]
    check(not after, "the host called %s after closing the controller" % after)
    exits = journal.where("exit")
    check(len(exits) == 1, "the engine wrote %d exit events" % len(exits))
    check(exits[0]["referenced_by_host"] == [],
          "the host never released %s" % exits[0]["referenced_by_host"])
    check(exits[0]["host_objects_held"] == [],
          "the engine still holds the host's %s: the controller was never closed or released"
          % exits[0]["host_objects_held"])


def serve_forever(listener, requests):
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        with connection:
            data = b""
            while b"\r\n\r\n" not in data:
                chunk = connection.recv(1024)
                if not chunk:
                    break
                data += chunk
            if data:
                requests.append(data.split(b"\r\n", 1)[0].decode())
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")


def case_service_already_answering(paths, work):
    install_runtime(paths["standin"], "HKLM")
    # The service is a Windows process of the same prefix, as a companion
    # started by hand would be, so the launcher could reach it if it tried.
    service_dir = work / "service"
    service_dir.mkdir()
    shutil.copy(paths["interpreter"], service_dir / "companion.exe")
    served = work / "served.log"
    (service_dir / "companion.behaviour").write_text("serve-after 0 %s\n" % windows_path(served))
    service = subprocess.Popen(["wine", str(service_dir / "companion.exe")],
                               env=dict(os.environ, WINEDEBUG="-all"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        end = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", 8765), timeout=1).close()
                break
            except OSError:
                check(time.monotonic() < end, "the service did not open its port")
                time.sleep(0.2)
        layout = Layout(paths, work)
        journal = Journal(work / "journal.jsonl")
        launch = Launch(paths, layout, journal)
        journal.wait("the companion's page to load", lambda j: j.where("http_response"), seconds=45)
        close_and_wait(paths, launch)
        check(layout.interpreter_report() is None, "an interpreter was started")
        navigations = [c["uri"] for c in journal.calls("Navigate")]
        check(navigations == [PRIVATE_ORIGIN + "/index.html", COMPANION], "navigations %s" % navigations)
        time.sleep(1)
        check(service.poll() is None, "the service ended with the launcher")
        with socket.create_connection(("127.0.0.1", 8765), timeout=5) as connection:
            connection.sendall(b"GET /still HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            check(connection.recv(64).startswith(b"HTTP/1.1 200"), "the service no longer answers")
    finally:
        service.kill()
        service.wait()
    nothing_left_running()


def case_no_server_script(paths, work):
    install_runtime(paths["standin"], "HKLM")
    layout = Layout(paths, work, with_script=False)
    journal = Journal(work / "journal.jsonl")
    launch = Launch(paths, layout, journal)
    page = journal.wait("the loading page", lambda j: j.where("request", uri=PRIVATE_ORIGIN + "/index.html"))
    mark = journal.wait("the failure mark", lambda j: j.calls("ExecuteScript"), seconds=90)
    time.sleep(3)
    scripts = journal.calls("ExecuteScript")
    check([s["script"] for s in scripts] == [FAILURE_MARK], "scripts evaluated: %s" % scripts)
    waited = mark[0]["milliseconds"] - page[0]["milliseconds"]
    check(waited > 60000, "the failure mark came %d ms after the page, not more than 60 s" % waited)
    check(journal.where("script_completed"), "the script never completed")
    check([c["uri"] for c in journal.calls("Navigate")] == [PRIVATE_ORIGIN + "/index.html"],
          "the window navigated away from the loading page")
    check(layout.interpreter_report() is None, "an interpreter was started")
    close_and_wait(paths, launch)
    nothing_left_running()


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


def start_paths(hive):
    """Microsoft's loader beside the launcher, then the launcher alone with
    its own discovery: both must reach the engine, and hand its export the
    same arguments."""
    def run(paths, work):
        install_runtime(paths["standin"], hive)
        exports = {}
        for name, with_loader in (("loader", True), ("fallback", False)):
            folder = work / name
            folder.mkdir()
            layout = Layout(paths, folder, with_loader=with_loader)
            journal = Journal(folder / "journal.jsonl")
            launch = Launch(paths, layout, journal)
            journal.wait("the loading page through the %s" % name,
                         lambda j: j.where("resource", uri=PRIVATE_ORIGIN + "/index.html"))
            close_and_wait(paths, launch)
            found = journal.where("export")
            check(len(found) == 1, "the %s called the export %d times" % (name, len(found)))
            exports[name] = found[0]
            nothing_left_running()
        print("export arguments, side by side:")
        for field in ("flag", "runtime_type", "user_data_folder", "options", "caller_module",
                      "handler_module", "thread"):
            print("  %-18s %-40r %r" % (field, exports["loader"][field], exports["fallback"][field]))
        check(exports["loader"]["caller_module"] == "WebView2Loader.dll",
              "the loader path was not taken: %s" % exports["loader"]["caller_module"])
        check(exports["fallback"]["caller_module"] == "bramil.exe",
              "the fallback path was not taken: %s" % exports["fallback"]["caller_module"])
        for field in ("flag", "runtime_type", "user_data_folder", "options", "thread"):
            check(exports["loader"][field] == exports["fallback"][field],
                  "%s differs: loader %r, fallback %r" % (field, exports["loader"][field],
                                                          exports["fallback"][field]))
    return run


# What the companion's page does, in the stand-in's words, and the address
# the shell must be asked to open for each, if any.
PAGE_ACTIONS = [
    ("link http://ailleurs.invalid/aide", "http://ailleurs.invalid/aide"),
    ("new_window https://ailleurs.invalid/nouvelle", "https://ailleurs.invalid/nouvelle"),
    ("window_open http://127.0.0.1:8766/ouverte", "http://127.0.0.1:8766/ouverte"),
    ("link file:///C:/windows/win.ini", None),
    ("link mailto:aide@example.org", "mailto:aide@example.org"),
    ("link bramil-essai://lancer", None),
    ("redirect http://127.0.0.1:8765/ailleurs http://127.0.0.1:8766/redirigee",
     "http://127.0.0.1:8766/redirigee"),
    ("script https://127.0.0.1:8765/", "https://127.0.0.1:8765/"),
    ("link http://127.0.0.1:8765/suite", None),
]


def register_shell_handlers(recorder, schemes, work):
    """The recorder as the program the shell opens each scheme with, in one
    import of the prefix's registry."""
    command = ('"%s" "%%1"' % windows_path(recorder)).replace("\\", "\\\\").replace('"', '\\"')
    entries = "".join('[HKEY_CLASSES_ROOT\\%s]\n@="URL:%s"\n"URL Protocol"=""\n\n'
                      '[HKEY_CLASSES_ROOT\\%s\\shell\\open\\command]\n@="%s"\n\n'
                      % (scheme, scheme, scheme, command) for scheme in schemes)
    registry = work / "handlers.reg"
    registry.write_text("REGEDIT4\n\n" + entries)
    subprocess.run(["wine", "regedit", "/S", windows_path(registry)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def case_links_open_outside(paths, work):
    """Links of the companion to other origins, new windows and mail go to
    the shell's handler for the address, a recording program registered in
    this prefix; a file: link and a custom protocol reach no program; the
    window stays on the companion, and goes on within it."""
    recorder_dir = work / "Enregistreur"
    recorder_dir.mkdir()
    recorder = recorder_dir / "enregistreur.exe"
    shutil.copy(paths["recorder"], recorder)
    register_shell_handlers(recorder, ("http", "https", "mailto", "bramil-essai"), work)
    actions = work / "actions.txt"
    actions.write_text("".join(action + "\n" for action, _ in PAGE_ACTIONS))
    layout, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_PAGE_ACTIONS": windows_path(actions)})
    journal.wait("the page's actions", lambda j: j.where("page_actions_done"), seconds=30)
    launched = recorder_dir / "launched.log"
    expected = [address for _, address in PAGE_ACTIONS if address is not None]

    def launches():
        return launched.read_text(encoding="utf-8").splitlines() if launched.exists() else []
    journal.wait("the shell to start the handler %d times" % len(expected),
                 lambda j: len(launches()) >= len(expected), seconds=30)
    time.sleep(2)
    # The shell starts one handler process for each; they write in whatever
    # order they come to run.
    check(sorted(launches()) == sorted(expected),
          "the shell's handler was started for %s, not %s" % (launches(), expected))

    answered = {e["uri"]: e for e in journal.where("navigation_answered")}
    for uri in (PRIVATE_ORIGIN + "/index.html", COMPANION, "http://127.0.0.1:8765/suite"):
        check(uri in answered and not answered[uri]["cancel"], "the window did not go to %s" % uri)
    for uri in ("http://ailleurs.invalid/aide", "file:///C:/windows/win.ini", "mailto:aide@example.org",
                "bramil-essai://lancer", "http://127.0.0.1:8766/redirigee", "https://127.0.0.1:8765/"):
        check(uri in answered and answered[uri]["cancel"], "the navigation to %s was not cancelled" % uri)
        check(answered[uri]["source"] == COMPANION,
              "after %s the window shows %s" % (uri, answered[uri]["source"]))
    windows = journal.where("new_window_answered")
    check([(w["uri"], w["handled"], w["new_window"]) for w in windows] ==
          [("https://ailleurs.invalid/nouvelle", True, False), ("http://127.0.0.1:8766/ouverte", True, False)],
          "new windows answered %s" % windows)
    check(not journal.where("popup_opened"), "the engine opened a popup")
    check(journal.where("http_response", uri="http://127.0.0.1:8765/suite", status=200),
          "the companion's next page did not load")
    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    close_and_wait(paths, launch)
    nothing_left_running()
    check(journal.where("exit")[0]["host_objects_held"] == [],
          "the engine still holds the host's %s" % journal.where("exit")[0]["host_objects_held"])


CASES = {
    "links_open_outside": case_links_open_outside,
    "whole_road": case_whole_road,
    "focus_moves_into_the_web_view": case_focus,
    "closing_releases_the_engine": case_references,
    "service_already_answering": case_service_already_answering,
    "no_server_script": case_no_server_script,
    "environment_fails_in_completion": environment_failure("0x80004005", "0x80004005"),
    "environment_fails_in_call": environment_failure("call:0x80070005", "0x80070005"),
    "controller_fails_once": controller_failure("0x80004005", 1),
    "controller_fails_once_invalid_state": controller_failure("0x8007139F", 2),
    "start_paths_machine": start_paths("HKLM"),
    "start_paths_user": start_paths("HKCU"),
}


def run_cases(cases, prefix, end_also=lambda: None):
    """Runs the case named on the command line from `cases` in a work folder
    of its own; prints PASS, or FAIL with the journals and standard errors,
    and ends every launch and whatever `end_also` ends, whatever happens."""
    case, paths_file = sys.argv[1:]
    paths = json.loads(pathlib.Path(paths_file).read_text())
    paths["content"] = pathlib.Path(paths["content"])
    paths["policy"] = manifest()["contentSecurityPolicy"]
    paths["identifier"] = manifest()["identifier"]
    work = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    failure = None
    try:
        cases[case](paths, work)
    except Failed as failed:
        failure = failed
    finally:
        for launch in LAUNCHES:
            launch.end()
        end_also()
        if failure is not None or os.environ.get("BRAMIL_ROAD_VERBOSE"):
            for journal in sorted(work.rglob("journal.jsonl")):
                print("--- %s" % journal.relative_to(work))
                print(journal.read_text(encoding="utf-8", errors="replace"))
            for stderr in sorted(work.rglob("*stderr.txt")):
                print("--- %s\n%s" % (stderr.relative_to(work), stderr.read_text(errors="replace")))
        shutil.rmtree(work, ignore_errors=True)
    if failure is not None:
        print("FAIL: %s" % failure)
        sys.exit(1)
    print("PASS")


if __name__ == "__main__":
    run_cases(CASES, "bramil-road.")
