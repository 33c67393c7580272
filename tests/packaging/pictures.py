"""Reads PNG images and Windows icon files the way the checks need them:
header facts as stored, and pixels as straight RGBA tuples."""

import os
import struct
import zlib
from dataclasses import dataclass, field

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
COLOUR_RGBA = 6


@dataclass
class Png:
    width: int
    height: int
    bit_depth: int
    colour_type: int
    interlace: int
    chunks: list
    rows: list = field(repr=False)

    def pixel(self, x, y):
        """The (red, green, blue, alpha) of one pixel of an 8-bit RGBA image."""
        row = self.rows[y]
        return tuple(row[4 * x : 4 * x + 4])

    def pixels(self):
        for y in range(self.height):
            for x in range(self.width):
                yield x, y, self.pixel(x, y)


def parse_png(data):
    if not data.startswith(PNG_SIGNATURE):
        raise ValueError("no PNG signature")
    position = len(PNG_SIGNATURE)
    chunks = []
    compressed = b""
    header = None
    while position < len(data):
        (length,) = struct.unpack(">I", data[position : position + 4])
        kind = data[position + 4 : position + 8]
        body = data[position + 8 : position + 8 + length]
        (crc,) = struct.unpack(">I", data[position + 8 + length : position + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError(f"bad CRC in chunk {kind!r}")
        chunks.append(kind.decode("ascii"))
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    rows = []
    if (depth, colour, interlace) == (8, COLOUR_RGBA, 0):
        rows = unfilter(zlib.decompress(compressed), width * 4, height)
    return Png(width, height, depth, colour, interlace, chunks, rows)


def unfilter(raw, stride, height):
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for x in range(stride):
            a = row[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
            elif kind != 0:
                raise ValueError(f"filter type {kind} in row {y}")
        rows.append(bytes(row))
        previous = row
    return rows


def read_png(path):
    with open(path, "rb") as image:
        return parse_png(image.read())


@dataclass
class IconEntry:
    width: int
    height: int
    colour_count: int
    reserved: int
    planes: int
    bits_per_pixel: int
    data: bytes = field(repr=False)


def read_ico(path):
    """Returns (reserved, type, entries) of an icon file; a stored size of 0
    stands for 256."""
    with open(path, "rb") as icon:
        data = icon.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    entries = []
    for index in range(count):
        width, height, colours, zero, planes, bits, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * index : 22 + 16 * index]
        )
        if offset + length > len(data):
            raise ValueError(f"icon entry {index} runs past the end of the file")
        entries.append(
            IconEntry(
                width or 256,
                height or 256,
                colours,
                zero,
                planes,
                bits,
                data[offset : offset + length],
            )
        )
    return reserved, kind, entries


def source_path(*parts):
    return os.path.join(os.environ["BRAMIL_SOURCE_DIR"], *parts)
