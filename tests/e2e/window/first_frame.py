"""The launcher's first frames, read from the X server as soon as its window
is viewable: the loading page's colour from the first, in a light and a dark
theme. Usage: first_frame.py <case> <bramil program>"""

import os
import subprocess
import sys
import time

from screen import BACKGROUND, FastGrabber, artifact_path, check, distance, run_case, wait_until


def frames_after_mapping(program, theme, seconds=1.5):
    """Every frame grabbed from the window's mapping on, for `seconds`."""
    environment = dict(os.environ, GTK_THEME=theme)
    process = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, env=environment)
    grabber = FastGrabber()
    try:
        def viewable():
            check(process.poll() is None, f"the launcher ended with status {process.returncode}")
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                    str(process.pid)], capture_output=True, text=True,
                                   check=False).stdout.split()
            return int(found[0]) if found else None
        window = wait_until(viewable, 60, "the window to map", interval=0.005)
        frames = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            frame = grabber.grab(window)
            if frame is not None and frame.width > 1:
                frames.append(frame)
        return frames
    finally:
        grabber.close()
        process.terminate()
        process.wait(timeout=30)


def first_frames_are_the_loading_pages_colour(program, theme):
    frames = frames_after_mapping(program, theme)
    check(len(frames) >= 5, f"only {len(frames)} frames grabbed")
    frames[0].save_png(artifact_path(f"premiere-image-{theme.replace(':', '-')}.png"))
    for number, frame in enumerate(frames):
        # The page draws nothing near the window's edges: any other colour
        # there is the toolkit's or the engine's own.
        for x, y in ((0, 0), (frame.width - 1, 0), (frame.width // 2, 2), (2, frame.height // 2),
                     (frame.width - 1, frame.height - 1), (frame.width // 2, frame.height - 1)):
            colour = frame.pixel(x, y)
            check(distance(colour, BACKGROUND) == 0,
                  f"frame {number} of {len(frames)} in {theme}: pixel {x},{y} is "
                  f"#{bytes(colour).hex()}, not the page's #{bytes(BACKGROUND).hex()}")


def first_frame_is_the_loading_pages_colour_in_the_light_theme(program):
    first_frames_are_the_loading_pages_colour(program, "Adwaita")


def first_frame_is_the_loading_pages_colour_in_the_dark_theme(program):
    first_frames_are_the_loading_pages_colour(program, "Adwaita:dark")


CASES = {case.__name__: case for case in [
    first_frame_is_the_loading_pages_colour_in_the_light_theme,
    first_frame_is_the_loading_pages_colour_in_the_dark_theme,
]}

if __name__ == "__main__":
    sys.exit(run_case(CASES, sys.argv))
