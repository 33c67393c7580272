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


def main(demo):
    launcher = subprocess.Popen([os.path.join(demo, "bramil")])
    try:
        window = screen.wait_for_window(launcher)
        saved = {}

        def companion_shown():
            # The stand-in may answer before the loading page is even
            # painted; keep the first picture of each page that shows.
            image = screen.grab_window(window)
            corner = image.pixel(8, 8)
            for name, background in (("chargement", screen.BACKGROUND),
                                     ("compagnon", COMPANION_BACKGROUND)):
                if name not in saved and screen.distance(corner, background) < 8:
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
