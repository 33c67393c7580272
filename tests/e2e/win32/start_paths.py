#!/usr/bin/env python3
"""The two ways the launcher starts the engine on the Windows road, with the
runtime registered for the machine or for the user: Microsoft's loader
beside it, and its own discovery when it was copied alone.
Run inside isolated.sh --display and own_wine_prefix.sh --unix, so port
8765, the X server and the wineserver are the test's own.
    start_paths.py CASE BUILD-PATHS.json
Prints PASS, or FAIL with what went wrong and the journal."""
from rig import (PRIVATE_ORIGIN, Journal, Launch, Layout, check, close_and_wait,
                 install_runtime, nothing_left_running, run_cases)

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




CASES = {
    "start_paths_machine": start_paths("HKLM"),
    "start_paths_user": start_paths("HKCU"),
}


if __name__ == "__main__":
    run_cases(CASES, "bramil-road.")
