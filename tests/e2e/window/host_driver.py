"""The window host seen from outside, driven by tests/fixtures/host/driver.cpp
with the host's own test pages. Usage: host_driver.py <case> <driver program>"""

import ctypes
import http.server
import os
import pathlib
import queue
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from links import recorded, register_recorder
from manifest import manifest
from processes import process_table
from screen import (Geometry, check, grab_window, artifact_path, run_case, send_close_request,
                    wait_for_window, wait_until)

# The driver serves its pages under the manifest's policy, as the launcher does.
POLICY = manifest()["contentSecurityPolicy"]

# Where page.css puts each block of the test page, and their colours.
BLOCKS = {"sheet": (70, 70), "picture": (190, 70), "inline-element": (310, 70),
          "inline-attribute": (430, 70), "script": (550, 70), "state": (670, 70)}
PAGE_BACKGROUND = (0xF0, 0xF0, 0xF0)
GREY = (0x80, 0x80, 0x80)

_PR_SET_CHILD_SUBREAPER = 36


class Driver:
    def __init__(self, program, *options, environment=None):
        self.process = subprocess.Popen([program, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, bufsize=1, env=environment)
        self.lines = queue.Queue()
        self.seen = []
        self.errors = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=lambda: self.errors.extend(self.process.stderr),
                         daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, wanted, timeout=30):
        def next_line():
            line = self.lines.get(timeout=timeout)
            check(line is not None, f"output ended before {wanted!r}; seen {self.seen}")
            self.seen.append(line)
            return line
        try:
            while next_line() != wanted:
                pass
        except queue.Empty as empty:
            raise AssertionError(f"no {wanted!r} within {timeout} s; seen {self.seen}") from empty

    def request(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def close(self, window):
        send_close_request(window)
        status = self.process.wait(timeout=30)
        self.seen += [line for line in iter(self.lines.get, None)]
        return status


class LoopbackServer:
    """An HTTP server on 127.0.0.1 that records the paths asked of it."""

    PAGE = b"<!DOCTYPE html><html><body style='background:#30a030'></body></html>"

    def __init__(self):
        self.paths = queue.Queue()
        recorded = self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorded.put(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(LoopbackServer.PAGE)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def next_path(self, timeout=60):
        try:
            return self.paths.get(timeout=timeout)
        except queue.Empty as empty:
            raise AssertionError(f"nothing asked of the loopback server in {timeout} s") from empty


def colour_at(window, name):
    return grab_window(window).pixel(*BLOCKS[name])


def open_test_page(program):
    driver = Driver(program, "--size", "800x600")
    window = wait_for_window(driver.process)
    driver.expect("event: ready")
    wait_until(lambda: colour_at(window, "sheet") == (0x20, 0x50, 0xA0), 60,
               "the page's own style sheet to apply")
    return driver, window


def inline_script_and_style_neither_run_nor_apply_while_own_sheet_and_image_load(program):
    driver, window = open_test_page(program)
    page = grab_window(window)
    page.save_png(artifact_path("host-policy.png"))
    expected = {"sheet": (0x20, 0x50, 0xA0), "picture": (0x00, 0xC0, 0x00),
                "inline-element": GREY, "inline-attribute": GREY, "script": GREY,
                "state": (0x40, 0x40, 0x40)}
    for name, colour in expected.items():
        check(page.pixel(*BLOCKS[name]) == colour,
              f"block {name} is {page.pixel(*BLOCKS[name])}, expected {colour}")
    check(page.pixel(400, 400) == PAGE_BACKGROUND, "the inline style element changed the body")
    check(driver.close(window) == 0, "the driver did not end with status 0")


def evaluate_from_a_background_thread_reaches_the_page(program):
    driver, window = open_test_page(program)
    driver.request("evaluate document.body.classList.add('echec')")
    driver.expect("evaluate: handed")
    wait_until(lambda: colour_at(window, "state") == (0xFF, 0xCC, 0x00), 30,
               "the evaluated script to switch the page's state")
    check(driver.close(window) == 0, "the driver did not end with status 0")


def navigate_from_a_background_thread_loads_the_address(program):
    server = LoopbackServer()
    driver, window = open_test_page(program)
    driver.request(f"navigate http://127.0.0.1:{server.port}/arrivee")
    driver.expect("navigate: handed")
    check(server.next_path() == "/arrivee", "the window asked for another path")
    wait_until(lambda: grab_window(window).pixel(400, 300) == (0x30, 0xA0, 0x30), 30,
               "the window to show the loopback page")
    check(driver.close(window) == 0, "the driver did not end with status 0")


def private_origin_answers_with_types_policy_and_not_found(program):
    """The probe page reports what it saw by a navigation to another
    origin, which the window hands to the desktop's handler, a recording
    program here, without asking that origin for anything."""
    record = pathlib.Path(tempfile.mkdtemp(prefix="bramil-sonde.")) / "record"
    register_recorder(record)
    server = LoopbackServer()
    driver = Driver(program, "--page", f"probe.html#{server.port}")
    window = wait_for_window(driver.process)
    report = wait_until(lambda: recorded(record), 60, "the page's report at the desktop's handler")
    prefix = f"http://127.0.0.1:{server.port}/report?"
    check(len(report) == 1 and report[0].startswith(prefix), f"the desktop was handed {report}")
    seen = dict(urllib.parse.parse_qsl(report[0][len(prefix):], keep_blank_values=True))
    expected = {
        "page": f"200 | text/html | {POLICY}",
        "sheet": "200 | text/css | ",
        "image": "200 | image/png | ",
        "missing": "404 | text/plain; charset=utf-8 | ",
        "post": "405 | text/plain; charset=utf-8 | ",
    }
    for name, answer in expected.items():
        check(seen.get(name) == answer, f"{name}: got {seen.get(name)!r}, expected {answer!r}")
    check(server.paths.empty(), f"the report's origin was asked for {list(server.paths.queue)}")
    check(driver.close(window) == 0, "the driver did not end with status 0")


def closing_the_window_delivers_one_exit_and_ends_with_status_0(program):
    driver = Driver(program)
    window = wait_for_window(driver.process)
    driver.expect("event: ready")
    status = driver.close(window)
    check(status == 0, f"status {status}")
    events = [line for line in driver.seen if line.startswith(("event:", "after close"))]
    check(events == ["event: ready", "event: exit_requested", "after close, evaluate: refused",
                     "event: exit"], f"events {events}")


def a_failing_set_up_step_ends_the_process_with_its_report(program):
    """The first window's engine has started its processes already; they
    go with the process, ended by fail-fast as it is."""
    # What the program leaves behind becomes this test's child, to be seen.
    ctypes.CDLL(None).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    process = subprocess.run([program, "--failing-setup"], capture_output=True, text=True,
                             timeout=60, check=False)
    check(process.returncode < 0, f"ended with status {process.returncode}, not by a signal")
    check('set-up failed: a window labelled "essai" is already open'
          in process.stderr.splitlines(), f"report: {process.stderr!r}")
    check("event:" not in process.stdout, f"events were delivered: {process.stdout!r}")
    time.sleep(1)
    left = [(pid, name) for pid, parent, name, state in process_table()
            if parent == os.getpid() and state != "Z" and name.startswith("WebKit")]
    check(not left, f"the engine's processes {left} outlived the program by a second")


CASES = {case.__name__: case for case in [
    inline_script_and_style_neither_run_nor_apply_while_own_sheet_and_image_load,
    evaluate_from_a_background_thread_reaches_the_page,
    navigate_from_a_background_thread_loads_the_address,
    private_origin_answers_with_types_policy_and_not_found,
    closing_the_window_delivers_one_exit_and_ends_with_status_0,
    a_failing_set_up_step_ends_the_process_with_its_report,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
