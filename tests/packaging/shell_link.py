"""Reads the property store a shell link (.lnk) carries among its extra data
blocks, laid out as the published shell link and serialized property store
formats describe them."""

import struct
import uuid

HEADER_SIZE = 0x4C
HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
# Name, relative path, working folder, arguments, icon location, in the
# order the strings follow the link information.
STRING_FLAGS = (0x04, 0x08, 0x10, 0x20, 0x40)
IS_UNICODE = 0x80
PROPERTY_STORE_BLOCK = 0xA0000009
STORAGE_VERSION = 0x53505331
# Storages in this format name their properties by string, not by number.
NAMED_FORMAT = uuid.UUID("d5cdd505-2e9c-101b-9397-08002b2cf9ae")
VT_LPWSTR = 0x1F


def properties(link):
    """The link's properties named by number, as {(format ID, ID): value}:
    strings decoded, any other value left as its raw typed bytes."""
    (flags,) = struct.unpack_from("<I", link, 0x14)
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", link, offset)[0]
    if flags & HAS_LINK_INFO:
        offset += struct.unpack_from("<I", link, offset)[0]
    width = 2 if flags & IS_UNICODE else 1
    for flag in STRING_FLAGS:
        if flags & flag:
            offset += 2 + width * struct.unpack_from("<H", link, offset)[0]

    found = {}
    while offset + 8 <= len(link):
        size, signature = struct.unpack_from("<II", link, offset)
        if size < 8:
            break
        if signature == PROPERTY_STORE_BLOCK:
            found.update(_storages(link[offset + 8:offset + size]))
        offset += size
    return found


def _storages(store):
    offset = 0
    while offset + 4 <= len(store):
        (size,) = struct.unpack_from("<I", store, offset)
        if size == 0:
            break
        (version,) = struct.unpack_from("<I", store, offset + 4)
        if version != STORAGE_VERSION:
            raise ValueError(f"property storage version {version:#x}")
        format_id = uuid.UUID(bytes_le=store[offset + 8:offset + 24])
        if format_id != NAMED_FORMAT:
            yield from _values(format_id, store[offset + 24:offset + size])
        offset += size


def _values(format_id, values):
    offset = 0
    while offset + 4 <= len(values):
        (size,) = struct.unpack_from("<I", values, offset)
        if size == 0:
            break
        (number,) = struct.unpack_from("<I", values, offset + 4)
        # After the number, one reserved byte, then the typed value.
        value = values[offset + 9:offset + size]
        (kind,) = struct.unpack_from("<H", value)
        if kind == VT_LPWSTR:
            (length,) = struct.unpack_from("<I", value, 4)
            value = value[8:8 + 2 * length].decode("utf-16-le").rstrip("\0")
        yield (format_id, number), value
        offset += size
