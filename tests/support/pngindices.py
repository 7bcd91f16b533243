#!/usr/bin/env python3
"""Reads an 8-bit palette PNG without any image library, only zlib.

Usage: pngindices.py FILE

Prints one JSON object: width, height, bitDepth, colourType, palette (a list of
"rrggbb" strings in file order), transparency (the tRNS bytes as hex, or null)
and indices (every pixel's palette index, row by row, as one hex string).
Checks every chunk's CRC, the chunk order and all five row filters; any fault
is printed on standard error with exit status 1.
"""

import json
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def fail(message):
    sys.stderr.write("pngindices: %s\n" % message)
    sys.exit(1)


def chunks(data):
    if not data.startswith(SIGNATURE):
        fail("no PNG signature")
    at = len(SIGNATURE)
    while at < len(data):
        if at + 12 > len(data):
            fail("chunk header past the end")
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind = data[at + 4 : at + 8]
        body = data[at + 8 : at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            fail("chunk %r runs past the end" % kind)
        (crc,) = struct.unpack(">I", data[at + 8 + length : at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail("CRC of chunk %r is wrong" % kind)
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(raw, width, height):
    """Undoes the row filters of a one-byte-per-pixel image."""
    rows = []
    previous = bytearray(width)
    stride = width + 1
    if len(raw) != stride * height:
        fail("image data holds %d bytes, expected %d" % (len(raw), stride * height))
    for y in range(height):
        kind = raw[y * stride]
        row = bytearray(raw[y * stride + 1 : (y + 1) * stride])
        for x in range(width if kind else 0):
            left = row[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                row[x] = (row[x] + paeth(left, up, corner)) & 0xFF
            else:
                fail("row %d has filter type %d" % (y, kind))
        rows.append(bytes(row))
        previous = row
    return b"".join(rows)


def main():
    if len(sys.argv) != 2:
        fail("usage: pngindices.py FILE")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    order = []
    header = palette = transparency = None
    compressed = b""
    for kind, body in chunks(data):
        order.append(kind.decode("latin-1"))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = ["%02x%02x%02x" % tuple(body[i : i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            transparency = body.hex()
        elif kind == b"IDAT":
            compressed += body
    if not order or order[0] != "IHDR" or order[-1] != "IEND" or order.count("IEND") != 1:
        fail("chunk order %s" % order)
    width, height, depth, colour_type, method, filtering, interlace = header
    if depth != 8 or colour_type != 3 or method or filtering or interlace:
        fail("not a plain 8-bit palette PNG: IHDR %s" % (header,))
    if palette is None:
        fail("no palette")
    indices = unfilter(zlib.decompress(compressed), width, height)
    if indices and max(indices) >= len(palette):
        fail("an index lies beyond the palette of %d colours" % len(palette))
    json.dump(
        {
            "width": width,
            "height": height,
            "bitDepth": depth,
            "colourType": colour_type,
            "palette": palette,
            "transparency": transparency,
            "indices": indices.hex(),
        },
        sys.stdout,
    )


main()
