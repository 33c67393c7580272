"""What the window tests see of the X server: windows, pixels, close requests.

Every helper talks to the real X server of the test (Xvfb, started by
tests/support/isolated.sh) through Debian's X tools or libX11 itself.
"""

import ctypes
import os
import re
import struct
import subprocess
import sys
import threading
import time
import zlib

BACKGROUND = (0xFF, 0xF6, 0xEC)
TEXT = (0x3B, 0x2A, 0x1E)
MASCOT_FUR = (0xB0, 0x76, 0x4A)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_case(cases, argv):
    """Runs the case named by argv[1] from the table `cases`; exits non-zero on failure."""
    name = argv[1] if len(argv) > 1 else ""
    if name not in cases:
        print(f"unknown case {name!r}; known: {', '.join(sorted(cases))}", file=sys.stderr)
        return 2
    try:
        cases[name](*argv[2:])
    except Failure as failure:
        print(f"FAILED {name}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {name}")
    return 0


def wait_until(condition, timeout, what, interval=0.2):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def tool(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def visible_windows_of(pid):
    return [int(w) for w in tool("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()]


def wait_for_window(process, timeout=60):
    def found():
        check(process.poll() is None, f"the program ended with status {process.returncode}")
        windows = visible_windows_of(process.pid)
        return windows[0] if windows else None
    return wait_until(found, timeout, "a visible window")


class Launcher:
    """The launcher under test, its standard error gathered, once its window
    shows. close() asks the window to close and gives the exit status;
    close_in_silence() checks it ends so with status 0, having written
    nothing; end() stops the process if it still runs."""

    def __init__(self, program, environment=None):
        self.process = subprocess.Popen([program], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True, env=environment)
        self.errors = []
        self.reader = threading.Thread(target=lambda: self.errors.extend(self.process.stderr),
                                       daemon=True)
        self.reader.start()
        try:
            self.window = wait_for_window(self.process)
        except BaseException:
            self.end()
            # What the launcher wrote is its only account of why it ended.
            self.reader.join(timeout=5)
            sys.stderr.writelines(self.errors)
            raise

    def close(self):
        send_close_request(self.window)
        return self.process.wait(timeout=30)

    def close_in_silence(self):
        check(self.close() == 0, "the launcher did not end with status 0")
        written = "".join(self.errors)
        check(not written.strip(), f"the launcher wrote {written!r}")

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class Geometry:
    def __init__(self, window):
        info = tool("xwininfo", "-id", str(window))
        def field(name):
            match = re.search(rf"{name}:\s+(-?\d+)", info)
            check(match, f"xwininfo gave no {name}:\n{info}")
            return int(match.group(1))
        self.x = field("Absolute upper-left X")
        self.y = field("Absolute upper-left Y")
        self.width = field("Width")
        self.height = field("Height")

    def __repr__(self):
        return f"{self.width}x{self.height}+{self.x}+{self.y}"


def properties(window):
    return tool("xprop", "-id", str(window))


def utf8_title(window):
    match = re.search(r'^_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$', properties(window), re.M)
    check(match, "the window has no _NET_WM_NAME")
    return match.group(1)


def minimum_size(window):
    match = re.search(r"program specified minimum size: (\d+) by (\d+)", properties(window))
    check(match, "the window tells the window manager no minimum size")
    return int(match.group(1)), int(match.group(2))


def _xlib():
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    check(display, "cannot open the X display")
    return x11, display


def icon_sizes(window):
    """The sizes of the images in the window's _NET_WM_ICON."""
    x11, display = _xlib()
    kind, format_, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
    data = ctypes.c_void_p()
    x11.XGetWindowProperty(display, window, x11.XInternAtom(display, b"_NET_WM_ICON", 0), 0,
                           1 << 24, 0, 6, ctypes.byref(kind), ctypes.byref(format_),
                           ctypes.byref(count), ctypes.byref(left), ctypes.byref(data))
    # Format 32 items come back as C longs, whatever their size on the wire.
    values = ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[:count.value] if data else []
    if data:
        x11.XFree(data)
    x11.XCloseDisplay(display)
    sizes, at = [], 0
    while at + 2 <= len(values):
        width, height = values[at], values[at + 1]
        sizes.append((width, height))
        at += 2 + width * height
    return sizes


def send_close_request(window):
    """Does what a window manager does when the user closes a window:
    a WM_DELETE_WINDOW client message under WM_PROTOCOLS."""
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("padding", ctypes.c_long * 24)]

    x11, display = _xlib()
    event = Event()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    check(x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)) != 0, "XSendEvent failed")
    x11.XFlush(display)
    x11.XCloseDisplay(display)


class Image:
    """An RGB picture, rows top to bottom."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.pixels[at:at + 3])

    def crop(self, x, y, width, height):
        rows = [self.pixels[((y + row) * self.width + x) * 3:((y + row) * self.width + x + width) * 3]
                for row in range(height)]
        return Image(width, height, b"".join(rows))

    def save_png(self, path):
        raw = b"".join(b"\0" + self.pixels[row * self.width * 3:(row + 1) * self.width * 3]
                       for row in range(self.height))
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data)))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                       + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def grab_screen():
    data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                          capture_output=True, check=True).stdout
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    check(match, "import gave no binary PPM")
    width, height = int(match.group(1)), int(match.group(2))
    return Image(width, height, data[match.end():match.end() + width * height * 3])


def grab_window(window):
    geometry = Geometry(window)
    return grab_screen().crop(geometry.x, geometry.y, geometry.width, geometry.height)


def distance(a, b):
    return max(abs(p - q) for p, q in zip(a, b))


def ink_rows(image, background=BACKGROUND, tolerance=24):
    """For each row, the leftmost and rightmost column that differs from the background."""
    plain = bytes(background) * image.width
    stride = image.width * 3
    rows = []
    for y in range(image.height):
        row = image.pixels[y * stride:(y + 1) * stride]
        if row == plain:
            rows.append(None)
            continue
        columns = [x for x in range(image.width)
                   if max(abs(row[3 * x + c] - background[c]) for c in range(3)) > tolerance]
        rows.append((columns[0], columns[-1]) if columns else None)
    return rows


def bands(image, background=BACKGROUND):
    """Runs of rows holding anything but background: (top, bottom, left, right) each."""
    found = []
    for y, extent in enumerate(ink_rows(image, background)):
        if extent is None:
            continue
        if found and found[-1][1] == y - 1:
            top, _, left, right = found[-1]
            found[-1] = (top, y, min(left, extent[0]), max(right, extent[1]))
        else:
            found.append((y, y, extent[0], extent[1]))
    return found


# The mascot's height on the loading page, in rows.
PICTURE_ROWS = 150


def loading_state(image):
    """Which of its two states the loading page shows: "attente" or "echec",
    or None for anything else. The two share the picture and differ in their
    texts below it: the waiting heading and paragraph are one line each,
    about 70 rows from top to bottom; the failure heading and its long
    paragraph wrap to four lines or more, about twice that height."""
    samples = [image.pixel(x, y) for x in (5, image.width // 2, image.width - 6)
               for y in (5, image.height - 6)]
    if not all(sample == BACKGROUND for sample in samples):
        return None
    # The page's column is at most 32rem wide and centred; the rest is margin.
    column = min(image.width, 700)
    found = bands(image.crop((image.width - column) // 2, 0, column, image.height))
    pictures = [band for band in found if band[1] - band[0] + 1 >= PICTURE_ROWS]
    if len(pictures) != 1:
        return None
    texts = [band for band in found if band[0] > pictures[0][1]]
    if not texts:
        return None
    height = texts[-1][1] - texts[0][0] + 1
    if len(texts) == 2 and height < 100:
        return "attente"
    if len(texts) >= 4 and height > 120:
        return "echec"
    return None


def count_near(image, colour, tolerance):
    return sum(1 for y in range(image.height) for x in range(image.width)
               if distance(image.pixel(x, y), colour) <= tolerance)


def artifact_path(name):
    return os.path.join(os.environ.get("BRAMIL_ARTIFACTS", "artifacts"), name)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class FastGrabber:
    """Reads a window's pixels straight from the X server, a few milliseconds
    a frame, for the frames that `import` is too slow to catch."""

    def __init__(self):
        self.x11, self.display = _xlib()
        self.x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A window that goes while it is read is an error, not an exit.
        self._ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        self.x11.XSetErrorHandler(self._ignore)

    def grab(self, window):
        """The window's pixels as an Image, or None when it cannot be read."""
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = (ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(),
                                        ctypes.c_uint())
        if not self.x11.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(width), ctypes.byref(height),
                                     ctypes.byref(border), ctypes.byref(depth)):
            return None
        image = self.x11.XGetImage(self.display, window, 0, 0, width.value, height.value,
                                   0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
        if not image:
            return None
        picture = image.contents
        width, height, stride, bits = (picture.width, picture.height, picture.bytes_per_line,
                                       picture.bits_per_pixel)
        raw = ctypes.string_at(picture.data, stride * height)
        self.x11.XFree(ctypes.c_void_p(picture.data))
        self.x11.XFree(image)
        check(bits == 32, f"{bits} bits a pixel")
        rgb = bytearray(width * height * 3)
        for row in range(height):
            line = raw[row * stride:row * stride + width * 4]
            for channel, offset in enumerate((2, 1, 0)):
                rgb[row * width * 3 + channel:(row + 1) * width * 3:3] = line[offset::4]
        return Image(width, height, bytes(rgb))

    def close(self):
        self.x11.XCloseDisplay(self.display)
