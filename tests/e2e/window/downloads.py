"""Downloads in a real window: the page's link opens the desktop's save
dialog, driven here with real keys, and the file goes where the user says,
or nowhere when the dialog is cancelled.
Usage: downloads.py <case> <driver program>"""

import os
import pathlib
import subprocess
import sys
import time

from host_driver import Driver
from links import Site
from screen import (Geometry, artifact_path, check, grab_screen, run_case, send_close_request,
                    tool, wait_for_window, wait_until)

PORT = 8766
CONTENT = "Bonjour, Bramil.\n"
BLOCK = "display:block;width:400px;height:150px;background:#2e7d32;margin-bottom:20px"
# The three ways a page starts a download: an answer that says it is an
# attachment, a link with `download`, and a link to data of the page's own.
# Each: where it is on the page (its block's middle), and the name offered.
LINKS = [
    ("<a href='/export' style='%s'>exporter</a>" % BLOCK, 75, "conversation.txt"),
    ("<a href='/brut' download='notes.txt' style='%s'>notes</a>" % BLOCK, 245, "notes.txt"),
    ("<a href='data:text/plain;charset=utf-8,Bonjour%%2C%%20Bramil.%%0A' download='donnees.txt' "
     "style='%s'>donnees</a>" % BLOCK, 415, "donnees.txt"),
]
PAGE = ("<!doctype html><html><body style='margin:0'>%s</body></html>"
        % "".join(link for link, _, _ in LINKS))
DIALOG_TITLE = "Enregistrer le fichier"
# The test driver's own folders, named after its identifier.
ENGINE_FOLDERS = (".cache/fr.verdalis.bramil.essai/", ".local/share/fr.verdalis.bramil.essai/")


def downloads_folder():
    """The user's download folder, named as a French desktop names it."""
    home = pathlib.Path(os.environ["HOME"])
    folder = home / "Téléchargements"
    folder.mkdir()
    config = pathlib.Path(os.environ["XDG_CONFIG_HOME"])
    config.mkdir(parents=True, exist_ok=True)
    (config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Téléchargements"\n',
                                           encoding="utf-8")
    return folder


def files_under(folder):
    return sorted(str(path.relative_to(folder)) for path in pathlib.Path(folder).rglob("*")
                  if path.is_file())


class DownloadingWindow:
    def __init__(self, program):
        self.folder = downloads_folder()
        self.site = Site(PORT, {
            "/page": (200, {}, PAGE),
            "/export": (200, {"Content-Disposition": 'attachment; filename="conversation.txt"'},
                        CONTENT),
            "/brut": (200, {}, CONTENT),
        })
        self.driver = Driver(program, "--size", "900x700")
        self.window = wait_for_window(self.driver.process)
        self.driver.expect("event: ready")
        self.driver.request(f"navigate http://127.0.0.1:{PORT}/page")
        wait_until(lambda: "/page" in self.site.asked, 30, "the page")
        time.sleep(1)
        self.home_before = files_under(os.environ["HOME"])

    def open_dialog(self, link_at=LINKS[0][1]):
        geometry = Geometry(self.window)
        subprocess.run(["xdotool", "mousemove", str(geometry.x + 100), str(geometry.y + link_at),
                        "click", "1"], check=True)
        dialog = wait_until(lambda: tool("xdotool", "search", "--onlyvisible", "--name",
                                         f"^{DIALOG_TITLE}$").split(), 30, "the save dialog")
        dialog = int(dialog[0])
        # Keys go to the window under the pointer: there is no window manager.
        where = Geometry(dialog)
        subprocess.run(["xdotool", "mousemove", str(where.x + where.width // 2),
                        str(where.y + 10)], check=True)
        time.sleep(0.5)
        grab_screen().crop(where.x, where.y, where.width, where.height).save_png(
            artifact_path("dialogue-enregistrer.png"))
        return dialog

    def written(self):
        """What the download wrote in the home folder, besides what was there,
        the toolkit's list of recent files, where a saved file belongs, and
        the engine's own data and cache, which it writes when it pleases."""
        return [name for name in files_under(os.environ["HOME"])
                if name not in self.home_before and name != ".local/share/recently-used.xbel"
                and not name.startswith(ENGINE_FOLDERS)]

    def close(self):
        send_close_request(self.window)
        check(self.driver.process.wait(timeout=30) == 0, "the driver did not end with status 0")


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)


def a_download_asks_where_and_saves_in_the_download_folder_by_default(program):
    window = DownloadingWindow(program)
    expected = []
    for _, link_at, name in LINKS:
        window.open_dialog(link_at)
        keys("Return")
        saved = window.folder / name
        wait_until(lambda: saved.is_file() and saved.read_text(encoding="utf-8") == CONTENT, 30,
                   f"{name} in the download folder")
        expected.append(f"Téléchargements/{name}")
        check(sorted(window.written()) == sorted(expected),
              f"the downloads wrote {window.written()}, not {expected}")
    window.close()


def a_download_goes_where_the_user_types(program):
    window = DownloadingWindow(program)
    window.open_dialog()
    elsewhere = pathlib.Path(os.environ["HOME"], "ailleurs")
    elsewhere.mkdir()
    keys("ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "30", f"{elsewhere}/export.txt"], check=True)
    keys("Return")
    saved = elsewhere / "export.txt"
    wait_until(lambda: saved.is_file() and saved.read_text(encoding="utf-8") == CONTENT, 30,
               "the file where it was typed")
    check(window.written() == ["ailleurs/export.txt"], f"the download wrote {window.written()}")
    window.close()


def a_cancelled_download_writes_nothing(program):
    window = DownloadingWindow(program)
    dialog = window.open_dialog()
    keys("Escape")
    wait_until(lambda: not tool("xdotool", "search", "--onlyvisible", "--name",
                                f"^{DIALOG_TITLE}$").split(), 30, "the dialog to close")
    time.sleep(2)
    check(window.written() == [], f"a cancelled download wrote {window.written()}")
    check(window.driver.process.poll() is None, f"the driver ended after dialog {dialog} closed")
    window.close()


CASES = {case.__name__: case for case in [
    a_download_asks_where_and_saves_in_the_download_folder_by_default,
    a_download_goes_where_the_user_types,
    a_cancelled_download_writes_nothing,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
