#!/usr/bin/env python3
"""Paints the side picture of the installer's welcome and finish pages: the
mascot at half size on the loading page's cream, as the 164 x 314 pixel,
24-bit bitmap the installer pages take.

    accueil.py MASCOT.png OUTPUT.bmp
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "lanceur", "icons", "dessin"))
from dessiner import read_png_rgba  # noqa: E402

WIDTH, HEIGHT = 164, 314
BACKGROUND = (0xFF, 0xF6, 0xEC)


def halved(width, height, rows):
    """Averages each 2 x 2 block, weighting colours by their alpha so that
    transparent pixels lend the edges no colour."""
    out = []
    for y in range(0, height, 2):
        row = []
        for x in range(0, width, 2):
            block = [
                rows[y + dy][4 * (x + dx) : 4 * (x + dx) + 4] for dy in (0, 1) for dx in (0, 1)
            ]
            alpha = sum(pixel[3] for pixel in block)
            colour = tuple(
                (sum(pixel[c] * pixel[3] for pixel in block) + alpha // 2) // alpha if alpha else 0
                for c in range(3)
            )
            row.append((*colour, (alpha + 2) // 4))
        out.append(row)
    return out


def over(pixel, background):
    *colour, alpha = pixel
    return tuple((c * alpha + b * (255 - alpha) + 127) // 255 for c, b in zip(colour, background))


def bitmap(canvas):
    stride = (3 * WIDTH + 3) & ~3
    pixels = bytearray()
    for row in reversed(canvas):
        line = b"".join(bytes((blue, green, red)) for red, green, blue in row)
        pixels += line + bytes(stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels


def main(mascot_path, output_path):
    with open(mascot_path, "rb") as mascot:
        width, height, rows = read_png_rgba(mascot.read())
    small = halved(width, height, rows)
    left = (WIDTH - len(small[0])) // 2
    top = (HEIGHT - len(small)) // 2
    canvas = [[BACKGROUND] * WIDTH for _ in range(HEIGHT)]
    for y, row in enumerate(small):
        for x, pixel in enumerate(row):
            canvas[top + y][left + x] = over(pixel, BACKGROUND)
    with open(output_path, "wb") as output:
        output.write(bitmap(canvas))


if __name__ == "__main__":
    main(*sys.argv[1:])
