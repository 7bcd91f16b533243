#!/usr/bin/env python3
"""Draws the window icon of Orvindel: a small diamond minimap on black.

Writes a 32 x 32 PNG, 8 bits per channel, RGB without alpha, using only the
standard library. Usage: tools/make-icon.py [OUTPUT]  (default app/icon.png)
"""

import os
import struct
import sys
import zlib

SIZE = 32
BLACK = (0, 0, 0)
GRASS = (84, 140, 48)
GRASS_DARK = (64, 112, 36)
TREES = (40, 84, 28)
WATER = (56, 96, 176)
ROAD = (152, 136, 112)
HOUSES = (208, 168, 88)
EDGE = (224, 216, 176)


def tile_colour(u, v):
    """The colour of the map tile (u, v) on a 16 x 16 map: a river, a road
    crossing it, a town by the road, a forest, and grass elsewhere."""
    if abs((u - v) - 3) <= 1 and u + v < 24:
        return WATER
    if u == 9 or v == 4:
        return ROAD
    if 10 <= u <= 13 and 5 <= v <= 8:
        return HOUSES
    if u + 2 * v > 36:
        return TREES
    return GRASS_DARK if (u * 7 + v * 3) % 5 == 0 else GRASS


def draw():
    """Places the 16 x 16 tiles as the program's minimap does: each tile is two
    pixels side by side, and each step along a map axis moves one pixel down
    and one pixel sideways, so the map becomes a diamond 32 wide, 31 high."""
    pixels = [[BLACK] * SIZE for _ in range(SIZE)]
    n = 16
    for v in range(n):
        for u in range(n):
            x = n - 1 + u - v
            y = u + v
            on_edge = u in (0, n - 1) or v in (0, n - 1)
            for dx in (0, 1):
                pixels[y][x + dx] = EDGE if on_edge else tile_colour(u, v)
    return pixels


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)  # 8-bit RGB
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "icon.png")
    with open(output, "wb") as f:
        f.write(png(draw()))


if __name__ == "__main__":
    main()
