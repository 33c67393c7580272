"""The whole road with the real launcher: finding and starting the companion,
showing it, giving up after a minute, and ending what was started.
Usage: supervision.py <case> <bramil binary>"""

import os
import py_compile
import shutil
import signal
import subprocess
import sys
import time

from accounts import ORDINARY, ORDINARY_NAME, as_user, use_an_ordinary_user, use_own_accounts
from installed import (FIXTURES, REAPED_BY_THE_LAUNCHER, STAND_IN, ForeignService, Layout,
                       PortWatch, Run, backend_accepts, command_line, companion_beside_launcher,
                       environment_of, page_state)
from processes import processes_with_parent
from screen import artifact_path, check, run_case, wait_until

READINESS_LIMIT = 60
ACCEPTANCE_WINDOW = 3
# Room for a loaded machine between the launcher's request and what the
# window shows, and for the grabs themselves.
SHOWING_SLACK = 6


def check_killed(run, pid, what):
    ending = run.ending_of(pid)
    check(ending is not None, f"{what} (pid {pid}) still runs after the launcher ended")
    # The launcher watches an interpreter on trial for its end, and so may
    # collect the one it has just killed before it ends itself (a slower end,
    # under a sanitizer, gives it the time). The stand-ins run for minutes
    # unless killed, so collected after the close means killed by it.
    check(ending in ("SIGKILL", REAPED_BY_THE_LAUNCHER),
          f"{what} (pid {pid}) was not killed but ended with {ending}")


def check_started_with(start, script):
    check(start.arguments == [script],
          f"{start.program} was given {start.arguments}, not the script's full path alone")
    check(start.cwd == os.path.dirname(script),
          f"{start.program} ran in {start.cwd}, not in the script's folder")
    check(start.no_browser == "1" and start.no_browser_copies == 1,
          f"{start.program} saw BRAMIL_SANS_NAVIGATEUR={start.no_browser!r} in "
          f"{start.no_browser_copies} copies, not one copy set to 1")


def watch_states(run, until, fast_from):
    """(time, state) of grabs until the failure has shown for two seconds or
    until the time `until`; grabs come quickly from `fast_from` on."""
    seen, failure_at = [], None
    while time.time() < until and (failure_at is None or time.time() < failure_at + 2):
        image = run.grab()
        now = time.time()
        state = page_state(image)
        if state == "echec" and failure_at is None:
            failure_at = now
            image.save_png(artifact_path(f"{run.name}.echec.png"))
        elif state == "attente" and "attente" not in (earlier for _, earlier in seen):
            image.save_png(artifact_path(f"{run.name}.attente.png"))
        seen.append((now, state))
        time.sleep(0.05 if now >= fast_from else 2)
    if failure_at is None:
        image.save_png(artifact_path(f"{run.name}.dernier.png"))
    return seen


def check_waiting_then_failure(seen, earliest, latest):
    """The window showed the waiting texts, then the failure texts, first
    within [earliest, latest], and kept them."""
    states = [state for _, state in seen]
    check("attente" in states, f"the waiting texts never showed: {sorted(set(map(str, states)))}")
    check("echec" in states, f"the failure texts did not show by {latest - earliest:.1f} s after "
                             "the earliest moment they could")
    first_failure = states.index("echec")
    check(set(states[:first_failure]) <= {None, "attente"},
          f"before the failure the window showed {sorted(set(map(str, states[:first_failure])))}")
    check(set(states[first_failure:]) == {"echec"},
          "the window left the failure texts once they showed")
    shown_at = seen[first_failure][0]
    check(shown_at >= earliest,
          f"the failure texts showed {earliest - shown_at:.1f} s too early")
    check(shown_at <= latest, f"the failure texts showed {shown_at - latest:.1f} s too late")
    return shown_at


def a_service_already_listening_is_shown_and_outlives_the_launcher(program):
    layout = Layout(program)
    layout.place_script()
    launcher = layout.place_launcher("lanceur")
    for name in ("python3", "python"):
        layout.place_interpreter("stays_silent.sh", "lanceur", name)
    layout.place_interpreter("stays_silent.sh", "python", "bin", "python3")

    service = subprocess.Popen([sys.executable, STAND_IN], stdin=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL,
                               env=dict(os.environ, BRAMIL_SANS_NAVIGATEUR="1"))
    try:
        wait_until(backend_accepts, 30, "the test's own service to listen")
        with Run(launcher, layout, "service-deja-la", keep={service.pid}) as run:
            _, image = run.wait_for_state("service", 60)
            image.save_png(artifact_path("service-deja-la.png"))
            run.close()
            check(layout.starts() == [], f"interpreters were started: {layout.starts()}")
            check(service.poll() is None, "the service that was already running has ended")
            check(backend_accepts(), "the service no longer accepts connections")
            run.check_nothing_left()
    finally:
        service.terminate()
        service.wait(timeout=10)


def a_script_two_levels_up_is_started_with_python3_and_shown_once_its_port_opens(program):
    layout = Layout(program)
    script = layout.place_script()
    launcher = layout.place_launcher("a", "b")

    # Watched from before the launcher starts: the service may well listen
    # before the launcher's window is found.
    with PortWatch() as port, Run(launcher, layout, "deux-niveaux") as run:
        shown_at, image = run.wait_for_state("service", 60)
        image.save_png(artifact_path("deux-niveaux.png"))
        opened_at = port.opened_at()
        check(opened_at is not None,
              "the window showed the service before its port accepted connections")
        requested_at = run.first_error_line('"GET / HTTP/1.1"')
        check(requested_at is not None, "the service never logged the window's request for /")
        print(f"port open -> page requested {requested_at - opened_at:.3f} s, "
              f"-> page grabbed {shown_at - opened_at:.3f} s")
        check(opened_at <= requested_at,
              f"the window asked for the page {opened_at - requested_at:.3f} s before the port "
              "opened")
        # One watch cycle is 0.6 s at most; the rest is room for a loaded
        # machine, where the engine alone may take over a second to send it.
        check(requested_at - opened_at <= 3.0,
              f"the window asked for the page {requested_at - opened_at:.2f} s after the port "
              "opened, not within a watch cycle")
        check(requested_at <= shown_at, "the page showed before the window asked for it")

        backends = run.backend_children(script)
        check(len(backends) == 1, f"{len(backends)} children of the launcher run the script")
        backend = backends[0]
        arguments = command_line(backend)
        check(os.path.basename(arguments[0]).startswith("python3") and arguments[1:] == [script],
              f"the service runs as {arguments}, not as python3 with the script's full path")
        check(os.path.realpath(f"/proc/{backend}/cwd") == os.path.dirname(script),
              "the service does not run in the script's folder")
        # Exactly the launcher's own environment and the two settings, the
        # byte code in the user's own cache: what the window host sets for
        # its engine (no GL without a GPU) stays the launcher's.
        inherited = set(environment_of(backend))
        settings = {"BRAMIL_SANS_NAVIGATEUR": "1",
                    "PYTHONPYCACHEPREFIX": os.path.join(run.environment["XDG_CACHE_HOME"],
                                                        "bramil", "pycache")}
        expected = {f"{name}={value}" for name, value in run.environment.items()
                    if name not in settings} | {f"{name}={value}"
                                                for name, value in settings.items()}
        check(inherited == expected,
              f"the service's environment differs from the launcher's: "
              f"added {sorted(inherited - expected)}, missing {sorted(expected - inherited)}")
        run.close()
        check_killed(run, backend, "the service")
        run.check_nothing_left()


def a_candidate_that_exits_is_followed_at_once_by_the_shipped_interpreter(program):
    layout = Layout(program)
    script = layout.place_script()
    launcher = layout.place_launcher("lanceur")
    too_old = layout.place_interpreter("exits_soon.sh", "lanceur", "python3")
    shipped = layout.place_interpreter("serves.sh", "python", "bin", "python3")
    layout.place_interpreter("stays_silent.sh", "lanceur", "python")

    # The variable already set, to another value, must be replaced.
    with Run(launcher, layout, "suivant", {"BRAMIL_SANS_NAVIGATEUR": "0"}) as run:
        _, image = run.wait_for_state("service", 60)
        image.save_png(artifact_path("suivant.png"))
        records = layout.records()
        starts = layout.starts()
        check([start.program for start in starts] == [too_old, shipped],
              f"the interpreters started were {starts}, not the one beside the launcher and "
              "then the shipped one")
        ended = [record for record in records if record.event == "end"]
        check(len(ended) == 1, f"the first interpreter did not end once: {records}")
        gap = starts[1].time - ended[0].time
        print(f"first candidate ended -> next started {gap:.3f} s")
        check(gap < 1.0, f"the shipped interpreter started {gap:.2f} s after the first one "
                         "ended, not at once")
        for start in starts:
            check_started_with(start, script)
        run.close()
        check_killed(run, starts[1].pid, "the shipped interpreter's service")
        run.check_nothing_left()


def a_candidate_alive_without_the_port_is_kept_until_the_failure_and_killed_at_close(program):
    layout = Layout(program)
    layout.place_script()
    launcher = layout.place_launcher("lanceur")
    layout.place_interpreter("stays_silent.sh", "lanceur", "python3")
    layout.place_interpreter("stays_silent.sh", "lanceur", "python")
    layout.place_interpreter("stays_silent.sh", "python", "bin", "python3")

    with Run(launcher, layout, "muet") as run:
        first = wait_until(layout.starts, 30, "the first interpreter to start")[0]
        # Accepted at the end of its window, the watch's minute starts then.
        expected = first.time + ACCEPTANCE_WINDOW + READINESS_LIMIT
        seen = watch_states(run, until=expected + SHOWING_SLACK + 10, fast_from=expected - 3)
        shown_at = check_waiting_then_failure(seen, earliest=expected - 0.5,
                                              latest=expected + SHOWING_SLACK)
        print(f"candidate started -> failure shown {shown_at - first.time:.3f} s")
        starts = layout.starts()
        check(len(starts) == 1, f"later interpreters were tried: {starts}")
        run.close()
        check_killed(run, first.pid, "the silent interpreter")
        run.check_nothing_left()


def a_script_out_of_reach_starts_nothing_and_the_failure_shows_after_a_minute(program):
    layout = Layout(program)
    # Six folders are searched, the launcher's own and five above it; the
    # script lies in the seventh.
    layout.place_script()
    launcher = layout.place_launcher("1", "2", "3", "4", "5", "6")
    layout.place_interpreter("stays_silent.sh", "1", "2", "3", "4", "5", "6", "python3")

    with Run(launcher, layout, "sans-script") as run:
        expected = run.started_at + READINESS_LIMIT
        seen = watch_states(run, until=expected + 30, fast_from=expected - 3)
        # The watch starts after the launcher does and before its page paints.
        first_waiting = next((when for when, state in seen if state == "attente"), None)
        check(first_waiting is not None, "the waiting texts never showed")
        shown_at = check_waiting_then_failure(
            seen, earliest=expected, latest=first_waiting + READINESS_LIMIT + SHOWING_SLACK)
        print(f"launcher started -> failure shown {shown_at - run.started_at:.3f} s")
        check(layout.starts() == [], f"interpreters were started: {layout.starts()}")
        run.close()
        run.check_nothing_left()


# Folders another account can change: one writable by everybody with the
# sticky bit, as /tmp, and one writable by a group that is not the user's own
# (the tests run as root, whose own group is private).
OTHERS_GROUP = 65534


def open_to_all(layout, *folders):
    path = layout.path(*folders)
    os.makedirs(path, exist_ok=True)
    os.chmod(path, 0o1777)


def writable_by_another_group(layout, *folders):
    path = layout.path(*folders)
    os.makedirs(path, exist_ok=True)
    os.chown(path, -1, OTHERS_GROUP)
    os.chmod(path, 0o775)


def a_script_where_others_can_write_is_passed_over_for_the_trusted_one_above(program):
    for name, make_untrusted in (
            ("partage-ouvert", lambda layout: open_to_all(layout, "partage")),
            ("app-de-groupe", lambda layout: writable_by_another_group(layout, "partage", "app"))):
        layout = Layout(program)
        script = layout.place_script()
        launcher = layout.place_launcher("partage")
        planted = layout.place_script("partage")
        make_untrusted(layout)
        with Run(launcher, layout, f"dossier-non-sur-{name}") as run:
            run.wait_for_state("service", 60)
            backends = run.backend_children(script)
            check(len(backends) == 1,
                  f"{name}: {len(backends)} children of the launcher run the trusted script")
            check(run.backend_children(planted) == [],
                  f"{name}: the script planted in a folder others can write was started")
            run.close()
            check_killed(run, backends[0], f"{name}: the service")
            run.check_nothing_left()


def code_another_account_can_change_is_never_run_and_a_well_formed_layout_still_runs(program):
    """Beside the launcher, app/server.py is one another account can change;
    one level up lies a well-formed companion. The one beside runs only while
    nobody else can change it."""
    neighbour = 4343
    use_own_accounts(
        passwd=[f"{ORDINARY_NAME}:x:{ORDINARY}:{ORDINARY}::/nonexistent:/bin/sh"],
        group=[f"{ORDINARY_NAME}:x:{ORDINARY}:"])

    def writable_by_all(layout, planted):
        os.chmod(planted, 0o666)

    def a_link_to_another_accounts_file(layout, planted):
        theirs = os.path.join(layout.base, "autre", "server.py")
        os.makedirs(os.path.dirname(theirs))
        shutil.copyfile(planted, theirs)
        os.chown(theirs, OTHERS_GROUP, OTHERS_GROUP)
        os.remove(planted)
        os.symlink(theirs, planted)

    def writable_by_the_users_group(layout, planted):
        folder = os.path.dirname(planted)
        os.chown(folder, -1, ORDINARY)
        os.chmod(folder, 0o775)

    def as_layout(name, make, runs_beside):
        layout = Layout(program)
        script = layout.place_script()
        launcher = layout.place_launcher("partage")
        planted = layout.place_script("partage")
        make(layout, planted)
        with Run(launcher, layout, f"code-non-sur-{name}", user=ORDINARY) as run:
            run.wait_for_state("service", 60)
            expected, other = (planted, script) if runs_beside else (script, planted)
            check(len(run.backend_children(expected)) == 1,
                  f"{name}: {expected} does not run")
            check(run.backend_children(other) == [], f"{name}: {other} runs")
            run.close()
            run.check_nothing_left()

    as_layout("ecrit-par-tous", writable_by_all, False)
    as_layout("lien-vers-un-autre", a_link_to_another_accounts_file, False)
    # A private group: the umask of 002 of such systems is the user's alone.
    as_layout("groupe-prive", writable_by_the_users_group, True)
    # The same group, once another account has it as its primary group.
    use_own_accounts(passwd=[f"voisin:x:{neighbour}:{ORDINARY}::/nonexistent:/bin/sh"])
    as_layout("groupe-principal-d-un-autre", writable_by_the_users_group, False)


def a_tree_of_the_programs_own_owner_is_trusted_where_root_shows_as_the_overflow_user(program):
    """A system-wide sandbox install: in a user namespace of the user's own,
    root's files, the launcher's among them, show as the overflow user."""
    use_an_ordinary_user()
    layout, script, launcher = companion_beside_launcher(program)
    with Run(launcher, layout, "espace-de-noms-utilisateur", user=ORDINARY,
             wrapper=["unshare", "--user", "--map-current-user"]) as run:
        service = run.service_child(script)
        run.close()
        check_killed(run, service, "the service")
        run.check_nothing_left()


# A module of the companion's own, and code another account planted in the
# byte-code folder beside it, which writes a mark when it runs.
MODULE = "import sys\nprint('module du compagnon', file=sys.stderr, flush=True)\n"
PLANTED = "open({mark!r}, 'w').write('planté')\n"


def byte_code_another_account_planted_beside_the_companion_is_never_loaded(program):
    use_an_ordinary_user()
    layout = Layout(program)
    script = layout.place_script()
    launcher = layout.place_launcher("lanceur")
    app = os.path.dirname(script)
    with open(script, encoding="utf-8") as stand_in:
        text = stand_in.read()
    with open(script, "w", encoding="utf-8") as importing:
        importing.write("import module_compagnon\n" + text)
    with open(os.path.join(app, "module_compagnon.py"), "w", encoding="utf-8") as module:
        module.write(MODULE)
    marks = os.path.join(layout.base, "marques")
    os.makedirs(marks)
    os.chmod(marks, 0o777)
    mark = os.path.join(marks, "planté")
    planted_source = os.path.join(layout.base, "planté.py")
    with open(planted_source, "w", encoding="utf-8") as planted:
        planted.write(PLANTED.format(mark=mark))
    cache = os.path.join(app, "__pycache__")
    os.makedirs(cache)
    os.chmod(cache, 0o777)
    tag = sys.implementation.cache_tag
    # Loaded whatever the source says, as a pyc that another account wrote.
    py_compile.compile(planted_source, cfile=os.path.join(cache, f"module_compagnon.{tag}.pyc"),
                       invalidation_mode=py_compile.PycInvalidationMode.UNCHECKED_HASH)

    # Python writes byte code unless told not to, as a user's does.
    with Run(launcher, layout, "code-octet-plante", {"PYTHONDONTWRITEBYTECODE": ""},
             user=ORDINARY) as run:
        run.wait_for_state("service", 60)
        check(run.first_error_line("module du compagnon") is not None,
              "the companion's own module did not run")
        check(not os.path.exists(mark), "the byte code planted beside the companion was loaded")
        own_cache = os.path.join(layout.base, "home", ".cache", "bramil", "pycache")
        compiled = [name for _, _, names in os.walk(own_cache) for name in names
                    if name.startswith("module_compagnon.")]
        check(compiled, f"the module was not compiled into the user's own cache {own_cache}")
        run.close()
        run.check_nothing_left()


def a_script_only_where_others_can_write_starts_nothing_and_the_failure_shows_after_a_minute(
        program):
    layout = Layout(program)
    launcher = layout.place_launcher("partage")
    layout.place_script("partage")
    layout.place_interpreter("stays_silent.sh", "partage", "python3")
    open_to_all(layout, "partage")

    with Run(launcher, layout, "seulement-non-sur") as run:
        expected = run.started_at + READINESS_LIMIT
        seen = watch_states(run, until=expected + 30, fast_from=expected - 3)
        first_waiting = next((when for when, state in seen if state == "attente"), None)
        check(first_waiting is not None, "the waiting texts never showed")
        check_waiting_then_failure(
            seen, earliest=expected, latest=first_waiting + READINESS_LIMIT + SHOWING_SLACK)
        check(layout.starts() == [], f"interpreters were started: {layout.starts()}")
        run.close()
        run.check_nothing_left()


def check_nothing_sent_to(foreign):
    check(foreign.connections() > 0, "the launcher never probed the other account's listener")
    received = foreign.bytes_received()
    check(received == 0, f"the other account's listener received {received} bytes from the user")


def another_accounts_listener_already_on_the_port_gets_nothing_and_the_failure_shows(program):
    """The user's own companion cannot listen, and the other account's
    listener is never taken for it: the failure comes at the minute."""
    use_an_ordinary_user()
    layout = Layout(program)
    layout.place_script()
    launcher = layout.place_launcher("lanceur")
    layout.place_interpreter("serves.sh", "lanceur", "python3")

    with ForeignService() as foreign, Run(launcher, layout, "service-d-un-autre",
                                          keep={foreign.process.pid}, user=ORDINARY) as run:
        expected = run.started_at + READINESS_LIMIT
        seen = watch_states(run, until=expected + 30, fast_from=expected - 3)
        first_waiting = next((when for when, state in seen if state == "attente"), None)
        check(first_waiting is not None, "the waiting texts never showed")
        check_waiting_then_failure(
            seen, earliest=expected,
            latest=first_waiting + ACCEPTANCE_WINDOW + READINESS_LIMIT + SHOWING_SLACK)
        check(len(layout.starts()) == 1, f"the companion started {layout.starts()}")
        check_nothing_sent_to(foreign)
        run.close()
        run.check_nothing_left()


def another_account_winning_the_port_race_gets_nothing_and_the_failure_shows(program):
    """Another account binds the port while the user's companion starts,
    which then finds it taken and ends: the failure comes at the minute."""
    use_an_ordinary_user()
    layout = Layout(program)
    layout.place_script()
    launcher = layout.place_launcher("lanceur")
    layout.place_interpreter("serves_when_told.sh", "lanceur", "python3")
    go = os.path.join(layout.base, "go")

    with Run(launcher, layout, "course-perdue", {"SUPERVISION_GO": go}, user=ORDINARY) as run:
        first = wait_until(layout.starts, 30, "the companion to start", interval=0.02)[0]
        with ForeignService() as foreign:
            run.keep_process(foreign.process.pid)
            with open(go, "w", encoding="utf-8"):
                pass
            # Accepted at the end of its window at the latest.
            expected = first.time + READINESS_LIMIT
            seen = watch_states(run, until=expected + ACCEPTANCE_WINDOW + 30,
                                fast_from=expected - 3)
            check_waiting_then_failure(
                seen, earliest=expected,
                latest=expected + ACCEPTANCE_WINDOW + SHOWING_SLACK)
            check(run.backend_children(layout.path("app", "server.py")) == [],
                  "the user's companion still runs with the port taken")
            check_nothing_sent_to(foreign)
            run.close()
            run.check_nothing_left()


def the_users_own_service_and_roots_are_shown_to_an_ordinary_user(program):
    use_an_ordinary_user()
    for owner, name in ((ORDINARY, "service-de-l-utilisateur"), (0, "service-de-root")):
        layout = Layout(program)
        layout.place_script()
        launcher = layout.place_launcher("lanceur")
        layout.place_interpreter("stays_silent.sh", "lanceur", "python3")
        command = [sys.executable, STAND_IN]
        service = subprocess.Popen(as_user(owner, command) if owner else command,
                                   stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=dict(os.environ, BRAMIL_SANS_NAVIGATEUR="1"))
        try:
            wait_until(backend_accepts, 30, f"{name}: the test's own service to listen")
            with Run(launcher, layout, name, keep={service.pid}, user=ORDINARY) as run:
                _, image = run.wait_for_state("service", 60)
                image.save_png(artifact_path(f"{name}.png"))
                run.close()
                check(layout.starts() == [], f"{name}: interpreters were started: "
                                             f"{layout.starts()}")
                run.check_nothing_left()
        finally:
            service.terminate()
            service.wait(timeout=10)


def closing_the_window_during_a_trial_leaves_no_process_behind(program):
    layout = Layout(program)
    layout.place_script()
    launcher = layout.place_launcher("lanceur")
    layout.place_interpreter("stays_silent.sh", "lanceur", "python3")
    layout.place_interpreter("stays_silent.sh", "lanceur", "python")

    with Run(launcher, layout, "fermeture-pendant-essai") as run:
        first = wait_until(layout.starts, 30, "the first interpreter to start", interval=0.02)[0]
        closed_at = time.time()
        check(closed_at < first.time + ACCEPTANCE_WINDOW - 0.5,
              f"the close came {closed_at - first.time:.2f} s after the start, too late to fall "
              "inside the acceptance window")
        run.close()
        check_killed(run, first.pid, "the interpreter on trial")
        check(len(layout.starts()) == 1, f"another interpreter was started: {layout.starts()}")
        run.check_nothing_left()


def a_service_that_ended_on_its_own_lets_the_launcher_close_normally(program):
    layout, script, launcher = companion_beside_launcher(program)

    with Run(launcher, layout, "service-arrete") as run:
        service = run.service_child(script)
        os.kill(service, signal.SIGTERM)
        wait_until(lambda: not backend_accepts(), 30, "the service to stop listening")
        # Reaped by the launcher at once: no <defunct> entry stays behind.
        wait_until(lambda: service not in [pid for pid, _ in processes_with_parent(run.process.pid)],
                   2, "the launcher to reap the service that ended")
        check(not os.path.exists(f"/proc/{service}"), "the service still exists")
        run.close()
        run.check_nothing_left()


def the_companion_s_first_page_closing_its_window_ends_the_launcher_and_the_service(program):
    """window.close() from the companion's first page closes the window as
    the close button does: the launcher ends with status 0, the service it
    started killed on the way. The page saw a history of one page, its own:
    the loading page's entry gave way to it."""
    layout, script, launcher = companion_beside_launcher(program)
    shutil.copyfile(os.path.join(FIXTURES, "closes_itself.py"), script)
    reports = os.path.join(layout.base, "rapports.log")
    with Run(launcher, layout, "fermee-par-la-page",
             environment={"COMPANION_REPORTS": reports}) as run:
        service = wait_until(lambda: run.backend_children(script), 30, "the service to start")[0]
        try:
            status = run.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            check(False, "the launcher still runs 30 s after its page was shown")
        check(status == 0, f"the launcher ended with status {status} after its page's close")
        with open(reports, encoding="utf-8") as told:
            check(told.read().splitlines() == ["longueur=1"],
                  "the page did not see a history of one page")
        check_killed(run, service, "the service after the page's close")
        run.check_nothing_left()


def ending_the_session_ends_the_launcher_and_the_service_it_started(program):
    for number in (signal.SIGTERM, signal.SIGHUP):
        layout, script, launcher = companion_beside_launcher(program)
        with Run(launcher, layout, f"fin-de-session-{number.name}") as run:
            service = run.service_child(script)
            # What a desktop session does to its programs when it ends.
            run.process.send_signal(number)
            status = run.process.wait(timeout=30)
            check(status == 0, f"the launcher ended with status {status} after {number.name}")
            check_killed(run, service, f"the service after {number.name}")
            run.check_nothing_left()


def killing_the_launcher_ends_what_it_started_within_a_second(program):
    """SIGKILL leaves the launcher no exit handler: the kernel ends its child."""
    def after_the_hand_over(layout, run):
        return run.service_child(layout.script)

    def during_the_acceptance_window(layout, run):
        first = wait_until(layout.starts, 30, "the first interpreter to start", interval=0.02)[0]
        check(time.time() < first.time + ACCEPTANCE_WINDOW - 0.5,
              "the kill would come too late to fall inside the acceptance window")
        return first.pid

    for name, interpreter, situation in (
            ("tue-apres-remise", None, after_the_hand_over),
            ("tue-pendant-essai", "stays_silent.sh", during_the_acceptance_window)):
        layout = Layout(program)
        layout.script = layout.place_script()
        launcher = layout.place_launcher("lanceur")
        if interpreter:
            layout.place_interpreter(interpreter, "lanceur", "python3")
        with Run(launcher, layout, name) as run:
            child = situation(layout, run)
            run.process.kill()
            run.process.wait()
            ending = run.ending_of(child, timeout=1)
            check(ending == "SIGKILL",
                  f"{name}: the launcher's child (pid {child}) {ending or 'still runs'} "
                  "a second after the launcher was killed")
            check(not backend_accepts(), f"{name}: the port still accepts connections")
            run.check_nothing_left()


CASES = {case.__name__: case for case in (
    a_service_already_listening_is_shown_and_outlives_the_launcher,
    a_script_two_levels_up_is_started_with_python3_and_shown_once_its_port_opens,
    a_candidate_that_exits_is_followed_at_once_by_the_shipped_interpreter,
    a_candidate_alive_without_the_port_is_kept_until_the_failure_and_killed_at_close,
    a_script_out_of_reach_starts_nothing_and_the_failure_shows_after_a_minute,
    a_script_where_others_can_write_is_passed_over_for_the_trusted_one_above,
    a_script_only_where_others_can_write_starts_nothing_and_the_failure_shows_after_a_minute,
    closing_the_window_during_a_trial_leaves_no_process_behind,
    a_service_that_ended_on_its_own_lets_the_launcher_close_normally,
    ending_the_session_ends_the_launcher_and_the_service_it_started,
    the_companion_s_first_page_closing_its_window_ends_the_launcher_and_the_service,
    killing_the_launcher_ends_what_it_started_within_a_second,
    another_accounts_listener_already_on_the_port_gets_nothing_and_the_failure_shows,
    another_account_winning_the_port_race_gets_nothing_and_the_failure_shows,
    the_users_own_service_and_roots_are_shown_to_an_ordinary_user,
    code_another_account_can_change_is_never_run_and_a_well_formed_layout_still_runs,
    byte_code_another_account_planted_beside_the_companion_is_never_loaded,
    a_tree_of_the_programs_own_owner_is_trusted_where_root_shows_as_the_overflow_user,
)}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
