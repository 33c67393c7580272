#!/usr/bin/env python3
"""Links of the companion's page on the Windows road: other origins, new
windows and mail go to the shell's handler; file: links and custom
protocols reach no program; the window stays on the companion.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    links.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
import shutil
import subprocess
import time

from rig import (COMPANION, PRIVATE_ORIGIN, check, close_with_nothing_unplayed, run_cases, run_road)
from wine import windows_path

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
    # Addresses written otherwise reach the launcher, and the shell, as the
    # runtime writes them.
    ("link HTTP://0x7F.0.0.1:8766/autrement", "http://127.0.0.1:8766/autrement"),
    ("link http://127.1:8765/canonique", None),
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


def shell_recorder(paths, work, schemes):
    """The recording program as the shell's handler of `schemes`; gives
    what it has been started for so far, one address a start."""
    recorder_dir = work / "Enregistreur"
    recorder_dir.mkdir()
    recorder = recorder_dir / "enregistreur.exe"
    shutil.copy(paths["recorder"], recorder)
    register_shell_handlers(recorder, schemes, work)
    launched = recorder_dir / "launched.log"
    return lambda: launched.read_text(encoding="utf-8").splitlines() if launched.exists() else []


def case_links_open_outside(paths, work):
    """Links of the companion to other origins, new windows and mail go to
    the shell's handler for the address, a recording program registered in
    this prefix; a file: link and a custom protocol reach no program; the
    window stays on the companion, and goes on within it."""
    launches = shell_recorder(paths, work, ("http", "https", "mailto", "bramil-essai"))
    actions = work / "actions.txt"
    actions.write_text("".join(action + "\n" for action, _ in PAGE_ACTIONS))
    layout, journal, launch = run_road(paths, work, {"BRAMIL_STANDIN_PAGE_ACTIONS": windows_path(actions)})
    journal.wait("the page's actions", lambda j: j.where("page_actions_done"), seconds=30)
    expected = [address for _, address in PAGE_ACTIONS if address is not None]
    journal.wait("the shell to start the handler %d times" % len(expected),
                 lambda j: len(launches()) >= len(expected), seconds=30)
    time.sleep(2)
    # The shell starts one handler process for each; they write in whatever
    # order they come to run.
    check(sorted(launches()) == sorted(expected),
          "the shell's handler was started for %s, not %s" % (launches(), expected))

    answered = {e["uri"]: e for e in journal.where("navigation_answered")}
    for uri in (PRIVATE_ORIGIN + "/index.html", COMPANION, "http://127.0.0.1:8765/canonique",
                "http://127.0.0.1:8765/suite"):
        check(uri in answered and not answered[uri]["cancel"], "the window did not go to %s" % uri)
    for uri in ("http://ailleurs.invalid/aide", "file:///C:/windows/win.ini", "mailto:aide@example.org",
                "bramil-essai://lancer", "http://127.0.0.1:8766/redirigee", "https://127.0.0.1:8765/",
                "http://127.0.0.1:8766/autrement"):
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
    close_with_nothing_unplayed(paths, launch, journal)
    check(journal.where("exit")[0]["host_objects_held"] == [],
          "the engine still holds the host's %s" % journal.where("exit")[0]["host_objects_held"])


CASES = {
    "links_open_outside": case_links_open_outside,
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-road.")
