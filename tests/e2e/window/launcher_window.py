"""The launcher itself under Xvfb: its one window and how it ends.
Usage: launcher_window.py <case> <bramil program>"""

import os
import re
import subprocess
import sys

from loading_page import shows_mascot, split
from manifest import manifest
from screen import (BACKGROUND, MASCOT_FUR, TEXT, Failure, Geometry, Launcher, artifact_path, check,
                    count_near, distance, grab_window, icon_sizes, minimum_size, properties,
                    run_case, utf8_title, wait_until)

TITLE = "Bramil \u2013 compagnon bienveillant"
IDENTIFIER = manifest()["identifier"]


def screen_size():
    width, height = re.match(r"(\d+)x(\d+)", os.environ.get("BRAMIL_SCREEN", "1920x1080")).groups()
    return int(width), int(height)


def main_window_opens_with_its_title_size_and_centre(program):
    scale = int(os.environ.get("GDK_SCALE", "1"))
    screen_width, screen_height = screen_size()
    launcher = Launcher(program)
    geometry = wait_until(lambda: (lambda g: g if g.width > 1 else None)(Geometry(launcher.window)),
                          30, "the window to take its size")
    expected = (1100 * scale, 820 * scale, (screen_width - 1100 * scale) // 2,
                (screen_height - 820 * scale) // 2)
    check((geometry.width, geometry.height, geometry.x, geometry.y) == expected,
          f"window at {geometry}, expected {expected[0]}x{expected[1]}+{expected[2]}+{expected[3]}")
    check(minimum_size(launcher.window) == (380 * scale, 520 * scale),
          f"minimum size {minimum_size(launcher.window)} at scale {scale}")
    title = utf8_title(launcher.window)
    check(title == TITLE and len(title.encode()) == 33, f"title {title!r}")
    check('WM_WINDOW_ROLE(STRING) = "principale"' in properties(launcher.window),
          "the window is not labelled principale")
    icons = icon_sizes(launcher.window)
    check((256, 256) in icons, f"the window's icons are {icons}, not the 256 x 256 mascot")
    check(launcher.close() == 0, "the launcher did not end with status 0")


def main_window_fits_a_screen_smaller_than_it(program):
    """Without a window manager to mend it, the window shrinks to the screen itself."""
    scale = int(os.environ.get("GDK_SCALE", "1"))
    screen_width, screen_height = screen_size()
    launcher = Launcher(program)
    expected = (min(1100 * scale, screen_width), min(820 * scale, screen_height))
    def fitted():
        geometry = Geometry(launcher.window)
        return geometry if (geometry.width, geometry.height) == expected else None
    try:
        geometry = wait_until(fitted, 30, "the window to fit the screen")
    except Failure as failure:
        raise Failure(f"window at {Geometry(launcher.window)} on {screen_width}x{screen_height}, "
                      f"expected {expected[0]}x{expected[1]}") from failure
    check(geometry.x == (screen_width - geometry.width) // 2 and geometry.y == 0,
          f"window at {geometry}, not centred on the {screen_width}x{screen_height} screen")
    check(minimum_size(launcher.window) == (380 * scale, 520 * scale),
          f"minimum size {minimum_size(launcher.window)} at scale {scale}")
    grab_window(launcher.window).save_png(
        artifact_path(f"bramil-{screen_width}x{screen_height}-echelle-{scale}.png"))
    check(launcher.close() == 0, "the launcher did not end with status 0")


def main_window_cannot_be_made_smaller_than_380_by_520(program):
    launcher = Launcher(program)
    check(minimum_size(launcher.window) == (380, 520), "the window manager is told no minimum")
    # Without a window manager nothing enforces the hint: GTK itself must
    # give the window back its minimum.
    for width, height in ((200, 700), (700, 300), (100, 100)):
        subprocess.run(["xdotool", "windowsize", str(launcher.window), str(width), str(height)],
                       check=True)
        def settled():
            geometry = Geometry(launcher.window)
            return geometry if geometry.width >= 380 and geometry.height >= 520 else None
        geometry = wait_until(settled, 30, f"the window to refuse {width}x{height}")
        check((geometry.width, geometry.height) == (max(width, 380), max(height, 520)),
              f"asked for {width}x{height}, got {geometry}")
    check(launcher.close() == 0, "the launcher did not end with status 0")


def loading_page_shows_the_cream_background_the_mascot_and_the_waiting_texts(program):
    launcher = Launcher(program)
    def loaded():
        image = grab_window(launcher.window)
        picture, texts = split(image)
        return (image, picture, texts) if shows_mascot(picture, texts) else None
    image, picture, texts = wait_until(loaded, 60, "the loading page")
    image.save_png(artifact_path("bramil-chargement.png"))
    for x, y in ((0, 0), (image.width - 1, 0), (0, image.height - 1),
                 (image.width - 1, image.height - 1), (image.width // 2, 10)):
        check(image.pixel(x, y) == BACKGROUND, f"pixel {x},{y} is {image.pixel(x, y)}")
    mascot = image.crop(picture[2], picture[0], picture[3] - picture[2] + 1,
                        picture[1] - picture[0] + 1)
    check(count_near(mascot, MASCOT_FUR, 40) > 2000, "the mascot's fur does not show")
    check(abs((picture[2] + picture[3]) / 2 - image.width / 2) <= 4, "the mascot is not centred")
    check(len(texts) == 2, f"{len(texts)} text bands: not just the waiting heading and paragraph")
    heading, paragraph = texts
    check(heading[1] - heading[0] > paragraph[1] - paragraph[0], "the heading is not the larger")
    for top, bottom, left, right in texts:
        band = image.crop(left, top, right - left + 1, bottom - top + 1)
        check(count_near(band, TEXT, 16) > 20, f"the text at rows {top}-{bottom} is not dark brown")
        check(abs((left + right) / 2 - image.width / 2) <= 4, f"the text at {top} is not centred")
    check(launcher.close() == 0, "the launcher did not end with status 0")


def closing_the_window_ends_the_launcher_with_status_0(program):
    launcher = Launcher(program)
    wait_until(lambda: distance(grab_window(launcher.window).pixel(0, 0), BACKGROUND) == 0, 60,
               "the loading page")
    status = launcher.close()
    check(status == 0, f"the launcher ended with status {status}")
    check(not launcher.errors or "Bramil" not in "".join(launcher.errors),
          f"the launcher reported: {''.join(launcher.errors)}")


def browsing_data_goes_to_folders_named_after_the_identifier(program):
    launcher = Launcher(program)
    wait_until(lambda: grab_window(launcher.window).pixel(0, 0) == BACKGROUND, 60,
               "the loading page")
    check(launcher.close() == 0, "the launcher did not end with status 0")
    cache = os.path.join(os.environ["XDG_CACHE_HOME"], IDENTIFIER)
    check(os.path.isdir(cache), f"no browsing data folder {cache}")
    for root in (os.environ["XDG_DATA_HOME"], os.environ["XDG_CACHE_HOME"]):
        if os.path.isdir(root):
            strays = [name for name in os.listdir(root)
                      if name != IDENTIFIER and "webkit" in name.lower()]
            check(not strays, f"the web engine kept data beside its own folder: {strays}")


def without_a_display_the_launcher_reports_that_it_could_not_start(program):
    environment = {name: value for name, value in os.environ.items()
                   if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
    process = subprocess.run([program], capture_output=True, text=True, timeout=60,
                             env=environment, check=False)
    check(process.returncode < 0, f"ended with status {process.returncode}, not at once")
    check(process.stderr == "Bramil n'a pas pu démarrer: aucun écran n'a pu être ouvert\n",
          f"report: {process.stderr!r}")


CASES = {case.__name__: case for case in [
    main_window_opens_with_its_title_size_and_centre,
    main_window_cannot_be_made_smaller_than_380_by_520,
    main_window_fits_a_screen_smaller_than_it,
    loading_page_shows_the_cream_background_the_mascot_and_the_waiting_texts,
    closing_the_window_ends_the_launcher_with_status_0,
    browsing_data_goes_to_folders_named_after_the_identifier,
    without_a_display_the_launcher_reports_that_it_could_not_start,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
