"""The rig of the Windows road: the real bramil.exe under Wine, against the
stand-in WebView2 runtime installed in the test's own prefix as the runtime
installs itself, in an installed layout with py.exe; the stand-in's journal
read back, the window looked at and closed from outside, and each case run
in a work folder of its own. The case groups (road.py, service.py,
engine_failures.py, start_paths.py, links.py, instance.py) run on it."""
import hashlib
import json
import os
import pathlib
import shutil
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
PRIVATE_ORIGIN = "https://bramil.invalid"
# Where the launcher sends a page to ask it before its window closes; never
# shown.
CLOSE_ADDRESS = PRIVATE_ORIGIN + "/fermeture"
COMPANION = "http://127.0.0.1:8765/"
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


def replacing_address(script):
    """Where a script of the host's of the form location.replace("...")
    sends its page, or None for any other script."""
    opening, closing = "location.replace(", ")"
    if not (script.startswith(opening) and script.endswith(closing)):
        return None
    try:
        address = json.loads(script[len(opening):-len(closing)])
    except ValueError:
        return None
    return address if isinstance(address, str) else None


def sent_to(journal):
    """The host's navigations of its web views, in order, each a call with
    its "uri": a Navigate, or the hand-over from the loading page that the
    page runs itself, as a location.replace."""
    sent = []
    for call in journal.where("call"):
        if call["method"] == "Navigate":
            sent.append(call)
        elif call["method"] == "ExecuteScript" and replacing_address(call["script"]):
            sent.append(dict(call, uri=replacing_address(call["script"])))
    return sent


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
    """The launcher started from a shell, holding the shell's standard
    handles; or, `from_desktop`, as the desktop starts it when the user opens
    it: with no console and no standard handles, its exit status still the
    process's. Wine's own traces go to stderr.txt either way."""

    def __init__(self, paths, layout, journal, environment=None, from_desktop=False):
        self.paths = paths
        self.stderr_path = layout.root.parent / "stderr.txt"
        env = dict(os.environ, BRAMIL_STANDIN_JOURNAL=windows_path(journal.path), WINEDEBUG="-all")
        env.update(environment or {})
        launcher = layout.root / "bramil.exe"
        command = (["wine", paths["desktop"], windows_path(launcher)] if from_desktop
                   else ["wine", str(launcher)])
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                            stderr=stderr)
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


def run_road(paths, work, environment=None, with_loader=True, from_desktop=False):
    """The launcher in an installed layout with py.exe, up to the companion's
    page; gives what the checks need, the window still open."""
    install_runtime(paths["standin"], "HKLM")
    layout = Layout(paths, work, with_loader=with_loader)
    journal = Journal(work / "journal.jsonl")
    launch = Launch(paths, layout, journal, environment, from_desktop)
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


def close_with_nothing_unplayed(paths, launch, journal):
    """The host called nothing the engine does not play; then the window
    closes, the launcher ends and no Windows process is left."""
    check(not journal.where("unimplemented"),
          "the host called methods the engine does not play: %s" % journal.where("unimplemented"))
    close_and_wait(paths, launch)
    nothing_left_running()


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
