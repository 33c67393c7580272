#!/usr/bin/env python3
"""Draws Bramil's mascot and icons from the SVG drawings beside this script.

    dessiner.py [--vers DIR] [--rsvg-convert PROGRAM]

Writes chargement/bramil.png and icons/{16x16.png, 24x24.png, 32x32.png,
48x48.png, 64x64.png, 128x128.png, 128x128@2x.png, icon.ico, bramil.svg}
under DIR, by default the launcher's own directory (the parent of icons/).
The build compares the committed files with a fresh run, so the output must
depend on nothing but the drawings: every image is re-encoded here (one IDAT,
no ancillary chunk, fixed filters and zlib level) instead of keeping the
renderer's own PNG encoding, and the scalable icon is the full drawing
without its comments and layout.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.dirname(os.path.dirname(HERE))

# Below 48 pixels the full drawing turns to mush, so the small sizes have
# their own drawings on a coarser grid: bigger eyes, no thin strokes.
DRAWING_FOR_SIZE = {
    16: "bramil-petit.svg",
    24: "bramil-petit.svg",
    32: "bramil-32.svg",
    48: "bramil.svg",
    64: "bramil.svg",
    128: "bramil.svg",
    256: "bramil.svg",
}
ICO_SIZES = (16, 24, 32, 48, 64, 256)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
RGBA = 6


def read_png_rgba(data):
    """Returns (width, height, rows) of an 8-bit RGBA, non-interlaced PNG."""
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("not a PNG image")
    position = len(PNG_SIGNATURE)
    header = None
    compressed = bytearray()
    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        body = data[position + 8 : position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("PNG image without a header")
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, RGBA, 0):
        raise ValueError(f"expected 8-bit RGBA without interlace, got {header}")
    raw = zlib.decompress(bytes(compressed))
    stride = width * 4
    rows = []
    previous = bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1 : start + 1 + stride])
        for x in range(stride):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + paeth(left, up, up_left)) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown PNG filter {kind}")
        rows.append(bytes(row))
        previous = row
    return width, height, rows


def paeth(left, up, up_left):
    estimate = left + up - up_left
    to_left, to_up, to_up_left = abs(estimate - left), abs(estimate - up), abs(estimate - up_left)
    if to_left <= to_up and to_left <= to_up_left:
        return left
    if to_up <= to_up_left:
        return up
    return up_left


def filtered_candidates(row, previous):
    for kind in range(5):
        out = bytearray([kind])
        for x, value in enumerate(row):
            left = row[x - 4] if x >= 4 else 0
            up = previous[x]
            up_left = previous[x - 4] if x >= 4 else 0
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
            out.append((value - predictor) & 0xFF)
        yield out


def write_png_rgba(width, height, rows):
    """Encodes RGBA rows the same way every time: per row, the filter whose
    bytes have the smallest sum as signed values, then zlib at level 9."""
    raw = bytearray()
    previous = bytes(width * 4)
    for row in rows:
        raw += min(
            filtered_candidates(row, previous),
            key=lambda line: sum(b if b < 128 else 256 - b for b in line[1:]),
        )
        previous = row

    def chunk(kind, body):
        return (
            struct.pack(">I", len(body))
            + kind
            + body
            + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
        )

    header = struct.pack(">IIBBBBB", width, height, 8, RGBA, 0, 0, 0)
    return (
        PNG_SIGNATURE
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def render(rsvg_convert, size):
    drawing = os.path.join(HERE, DRAWING_FOR_SIZE[size])
    rendered = subprocess.run(
        [rsvg_convert, "--width", str(size), "--height", str(size), "--format", "png", drawing],
        check=True,
        stdout=subprocess.PIPE,
    ).stdout
    width, height, rows = read_png_rgba(rendered)
    if (width, height) != (size, size):
        raise ValueError(f"{drawing} rendered at {width}x{height}, expected {size}x{size}")
    return write_png_rgba(width, height, rows)


def write_ico(images):
    """An icon directory of PNG-stored 32 bpp images, smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = bytearray()
    payload = bytearray()
    for size, png in images:
        # A byte holds the size; 0 stands for 256.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png), offset)
        payload += png
        offset += len(png)
    return header + bytes(entries) + bytes(payload)


def scalable(drawing):
    """The drawing as an icon theme's scalable image: the same elements,
    without the comments and the white space between them."""
    with open(os.path.join(HERE, drawing), encoding="utf-8") as source:
        text = source.read()
    text = re.sub(r"<!--.*?-->", "", text, flags=re.DOTALL)
    return (re.sub(r">\s+<", "><", text).strip() + "\n").encode("utf-8")


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vers", default=LAUNCHER, help="directory that receives the images")
    parser.add_argument("--rsvg-convert", default="rsvg-convert", help="the SVG renderer")
    options = parser.parse_args(arguments)

    png = {size: render(options.rsvg_convert, size) for size in sorted(DRAWING_FOR_SIZE)}
    outputs = {
        os.path.join("chargement", "bramil.png"): png[256],
        **{os.path.join("icons", f"{size}x{size}.png"): png[size]
           for size in (16, 24, 32, 48, 64, 128)},
        os.path.join("icons", "128x128@2x.png"): png[256],
        os.path.join("icons", "icon.ico"): write_ico([(size, png[size]) for size in ICO_SIZES]),
        os.path.join("icons", "bramil.svg"): scalable(DRAWING_FOR_SIZE[256]),
    }
    for name, data in outputs.items():
        path = os.path.join(options.vers, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as output:
            output.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
