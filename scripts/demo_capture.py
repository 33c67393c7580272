"""Runs the demo layout's launcher under the X server it is given, saves
screenshots of the loading page and of the companion's page, then closes the
window the way a window manager would."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e", "window"))
import screen  # noqa: E402

COMPANION_BACKGROUND = (0xEE, 0xF6, 0xFF)


def mascot_shown(image, step=8):
    return any(screen.distance(image.pixel(x, y), screen.MASCOT_FUR) <= 24
               for y in range(0, image.height, step) for x in range(0, image.width, step))


def main(demo):
    launcher = subprocess.Popen([os.path.join(demo, "bramil")])
    try:
        window = screen.wait_for_window(launcher)
        saved = {}

        def companion_shown():
            # The stand-in may answer before the loading page is even
            # painted; keep the first picture of each page that shows.
            # The window is drawn in the loading page's cream before the
            # page itself paints: that page counts once its mascot shows.
            image = screen.grab_window(window)
            corner = image.pixel(8, 8)
            shown = {
                "chargement": screen.distance(corner, screen.BACKGROUND) < 8
                and mascot_shown(image),
                "compagnon": screen.distance(corner, COMPANION_BACKGROUND) < 8,
            }
            for name, painted in shown.items():
                if name not in saved and painted:
                    saved[name] = os.path.join(demo, name + ".png")
                    image.save_png(saved[name])
            return "compagnon" in saved

        screen.wait_until(companion_shown, 60, "the companion's page", interval=0.05)
        print("Screenshots: " + ", ".join(saved[name] for name in sorted(saved)))
        screen.send_close_request(window)
        status = launcher.wait(timeout=20)
        print(f"Window closed; the launcher ended with status {status}.")
        return status
    finally:
        if launcher.poll() is None:
            launcher.kill()
            launcher.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
