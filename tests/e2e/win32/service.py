#!/usr/bin/env python3
"""The companion's service on the Windows road: one already answering on the
port is used and left running; without server.py the loading page shows
the failure after the readiness limit, and nothing is started.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    service.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import os
import shutil
import socket
import subprocess
import time

from rig import (CLOSE_ADDRESS, COMPANION, PRIVATE_ORIGIN, Journal, Launch, Layout, check,
                 close_and_wait, install_runtime, nothing_left_running, run_cases, sent_to)
from wine import windows_path

FAILURE_MARK = "document.body.classList.add('echec')"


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
        navigations = [c["uri"] for c in sent_to(journal)]
        check(navigations == [PRIVATE_ORIGIN + "/index.html", COMPANION, CLOSE_ADDRESS],
              "navigations %s" % navigations)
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
    check([c["uri"] for c in sent_to(journal)] == [PRIVATE_ORIGIN + "/index.html"],
          "the window navigated away from the loading page")
    check(layout.interpreter_report() is None, "an interpreter was started")
    close_and_wait(paths, launch)
    nothing_left_running()


CASES = {
    "service_already_answering": case_service_already_answering,
    "no_server_script": case_no_server_script,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-road.")
