"""The loading page in a real window, served by the window host from the
launcher's own content table (tests/fixtures/host/driver.cpp linked with it).
Usage: loading_page.py <case> <driver program>"""

import os
import subprocess
import sys
import time

from host_driver import Driver
from screen import (BACKGROUND, MASCOT_FUR, artifact_path, bands, check, count_near, grab_window,
                    run_case, wait_for_window, wait_until)

FAILURE_MARK = "document.body.classList.add('echec')"
IMAGE_SIZE = 160


def ask_for_reduced_motion():
    """What a user does in GTK's settings when asking for less motion."""
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "gtk-3.0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "settings.ini"), "w", encoding="utf-8") as settings:
        settings.write("[Settings]\ngtk-enable-animations=false\n")


class Page:
    def __init__(self, program, *options):
        self.driver = Driver(program, *options)
        self.window = wait_for_window(self.driver.process)
        self.driver.expect("event: ready")

    def grab(self):
        return grab_window(self.window)

    def mark_failure(self):
        self.driver.request("evaluate " + FAILURE_MARK)
        self.driver.expect("evaluate: handed")

    def close(self):
        check(self.driver.close(self.window) == 0, "the driver did not end with status 0")


def split(image):
    """The image band (the one at least as tall as the picture) and the text bands."""
    found = bands(image)
    pictures = [band for band in found if band[1] - band[0] + 1 >= IMAGE_SIZE - 2]
    picture = pictures[0] if pictures else None
    texts = [band for band in found if picture is None or band[0] > picture[1]]
    return picture, texts


def wait_for_texts(page, condition, what, timeout=60):
    def settled():
        image = page.grab()
        picture, texts = split(image)
        return (image, picture, texts) if condition(picture, texts) else None
    return wait_until(settled, timeout, what)


def shows_mascot(picture, texts):
    return picture is not None and len(texts) >= 2


def text_region(image, texts):
    top, bottom = texts[0][0], texts[-1][1]
    return image.crop(0, top, image.width, bottom - top + 1).pixels


def check_centred(image, found, what):
    for top, bottom, left, right in found:
        middle = (left + right) / 2
        check(abs(middle - image.width / 2) <= 4,
              f"{what}: the band at rows {top}-{bottom} spans {left}-{right}, not centred "
              f"in {image.width} columns")
        check(left > 0 and right < image.width - 1, f"{what}: the band at {top} is cut off")


def failure_mark_switches_the_texts_once_and_a_reload_brings_the_waiting_texts_back(program):
    ask_for_reduced_motion()
    page = Page(program, "--size", "1100x820")
    waiting, picture, texts = wait_for_texts(page, shows_mascot, "the waiting page")
    waiting.save_png(artifact_path("chargement-attente.png"))
    check(len(texts) == 2, f"the waiting state shows {len(texts)} text bands, not a heading and "
                           "a paragraph")
    check(count_near(waiting.crop(picture[2], picture[0], picture[3] - picture[2] + 1,
                                  picture[1] - picture[0] + 1), MASCOT_FUR, 40) > 2000,
          "the mascot's fur does not show")

    page.mark_failure()
    failure, failed_picture, failed_texts = wait_for_texts(
        page, lambda picture, texts: picture is not None and len(texts) >= 4, "the failure texts")
    failure.save_png(artifact_path("chargement-echec.png"))
    check(failed_picture[2:] == picture[2:], "the image changed with the state")
    check(failed_texts[0][2] < texts[0][2] and failed_texts[-1][1] > texts[-1][1],
          "the failure texts are not wider and longer than the waiting texts")

    # Tiles may be repainted with small differences, so states are told
    # apart by where their ink lies.
    page.mark_failure()
    time.sleep(1.5)
    check(bands(page.grab()) == bands(failure), "a second failure mark changed the page")

    page.driver.request("evaluate location.reload()")
    page.driver.expect("evaluate: handed")
    wait_until(lambda: bands(page.grab()) == bands(waiting), 60,
               "the reloaded page to show the waiting state again")
    page.close()


def image_motion(reduced):
    def case(program):
        if reduced:
            ask_for_reduced_motion()
        page = Page(program, "--size", "1100x820")
        wait_for_texts(page, shows_mascot, "the waiting page")
        for state in ("waiting", "failure"):
            if state == "failure":
                page.mark_failure()
                wait_for_texts(page, lambda picture, texts: len(texts) >= 4, "the failure texts")
            pictures, text_layouts = set(), set()
            for _ in range(12):
                image = page.grab()
                picture, texts = split(image)
                check(picture is not None, f"{state}: no image")
                pictures.add(image.crop(0, 0, image.width, texts[0][0]).pixels)
                text_layouts.add(text_region(image, texts))
                time.sleep(0.25)
            if reduced:
                check(len(pictures) == 1, f"{state}: the image moved although motion is reduced")
            else:
                check(len(pictures) > 1, f"{state}: the image stayed still over three seconds")
            check(len(text_layouts) == 1, f"{state}: the texts moved with the image")
        page.close()
    return case


def narrow_window_wraps_the_texts_and_keeps_them_centred(program):
    page = Page(program, "--size", "380x820", "--min", "380x520")
    waiting, _, texts = wait_for_texts(page, shows_mascot, "the waiting page")
    waiting.save_png(artifact_path("chargement-etroite.png"))
    check(len(texts) >= 3, "the heading did not wrap in a narrow window")
    check_centred(waiting, texts, "waiting")
    page.mark_failure()
    failure, _, texts = wait_for_texts(page, lambda picture, texts: len(texts) >= 6,
                                       "the wrapped failure texts")
    check_centred(failure, texts, "failure")
    page.close()


def without_scroll_bar(image):
    # Drawn without compositing, a scrollable page gets one grey pixel in
    # its top-left corner; the page's own rows start below it.
    return image.crop(1, 1, image.width - 21, image.height - 1)


def short_window_scrolls_instead_of_clipping(program):
    page = Page(program, "--size", "800x260", "--min", "200x150")
    def top_shows():
        image = without_scroll_bar(page.grab())
        picture, texts = split(image)
        found = bands(image)
        return image if picture and found[0][0] >= 20 and len(texts) < 2 else None
    top_of_page = wait_until(top_shows, 60, "the top of the page, with the page running past "
                                            "the window's bottom")
    top_of_page.save_png(artifact_path("chargement-basse.png"))

    subprocess.run(["xdotool", "mousemove", "--window", str(page.window), "400", "130",
                    "click", "--repeat", "15", "--delay", "50", "5"], check=True)
    def scrolled_to_the_end():
        image = without_scroll_bar(page.grab())
        found = bands(image)
        return image if found and found[-1][1] < image.height - 20 else None
    end_of_page = wait_until(scrolled_to_the_end, 30, "the end of the page after scrolling")
    end_of_page.save_png(artifact_path("chargement-basse-defilee.png"))
    check(bands(end_of_page)[0][0] == 0, "the page did not scroll: its top still shows")
    page.close()


def missing_image_leaves_no_placeholder_and_the_texts_centred(program):
    page = Page(program, "--size", "1100x820")
    image, _, texts = wait_for_texts(page, lambda picture, texts: len(texts) >= 2,
                                     "the texts without the image")
    time.sleep(1)
    image = page.grab()
    image.save_png(artifact_path("chargement-sans-image.png"))
    found = bands(image)
    check(len(found) == 2, f"{len(found)} bands show, not just the heading and the paragraph")
    check_centred(image, found, "without image")
    middle = (found[0][0] + found[-1][1]) / 2
    check(abs(middle - image.height / 2) <= 12, f"the texts sit around row {middle}, not in the "
                                                f"middle of {image.height} rows")
    page.mark_failure()
    failure, _, texts = wait_for_texts(page, lambda picture, texts: len(texts) >= 4,
                                       "the failure texts without the image")
    check_centred(failure, texts, "failure without image")
    page.close()


CASES = {
    "failure_mark_switches_the_texts_once_and_a_reload_brings_the_waiting_texts_back":
        failure_mark_switches_the_texts_once_and_a_reload_brings_the_waiting_texts_back,
    "image_breathes_in_both_states_and_the_texts_stay_put": image_motion(reduced=False),
    "reduced_motion_keeps_the_image_still_in_both_states": image_motion(reduced=True),
    "narrow_window_wraps_the_texts_and_keeps_them_centred":
        narrow_window_wraps_the_texts_and_keeps_them_centred,
    "short_window_scrolls_instead_of_clipping": short_window_scrolls_instead_of_clipping,
    "missing_image_leaves_no_placeholder_and_the_texts_centred":
        missing_image_leaves_no_placeholder_and_the_texts_centred,
}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
