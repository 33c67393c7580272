#!/usr/bin/env python3
"""Writes the icon fixtures of the icon tests: 32 x 32, one 32-bit BMP image
each, in the classic .ico layout (bottom-up colour rows, then a 1-bit mask).

  alpha.ico   colour (r = 8x, g = 8y, b = 0x40); alpha 0xff on the left half,
              0x80 on the right half; mask all clear
  masked.ico  same colours, every alpha 0; mask set (transparent) on the
              top half, clear (opaque) on the bottom half
"""
import struct
import sys

SIDE = 32


def colour(x, y):
    return 8 * x, 8 * y, 0x40


def icon(alpha_of, transparent_at):
    rows = []
    for y in reversed(range(SIDE)):  # bottom-up
        row = bytearray()
        for x in range(SIDE):
            r, g, b = colour(x, y)
            row += bytes((b, g, r, alpha_of(x, y)))
        rows.append(bytes(row))
    mask_rows = []
    for y in reversed(range(SIDE)):
        bits = 0
        for x in range(SIDE):
            if transparent_at(x, y):
                bits |= 1 << (SIDE - 1 - x)
        mask_rows.append(struct.pack(">I", bits))  # 32 pixels fill one padded row
    header = struct.pack("<IiiHHIIiiII", 40, SIDE, 2 * SIDE, 1, 32, 0, 0, 0, 0, 0, 0)
    image = header + b"".join(rows) + b"".join(mask_rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIDE, SIDE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    alpha_path, masked_path = sys.argv[1:3]
    with open(alpha_path, "wb") as out:
        out.write(icon(lambda x, y: 0xFF if x < SIDE // 2 else 0x80, lambda x, y: False))
    with open(masked_path, "wb") as out:
        out.write(icon(lambda x, y: 0, lambda x, y: y < SIDE // 2))


if __name__ == "__main__":
    main()
