#!/usr/bin/env python3
"""Draws the icons of Orvindel.

tools/make-icon.py [OUTPUT]
    The window icon, a small diamond minimap on black: a 32 x 32 PNG, 8 bits
    per channel, RGB without alpha, using only the standard library (default
    app/icon.png).
tools/make-icon.py --theme [FOLDER]
    The desktop's icons: app/desktop/icons/orvindel.svg, drawn by hand in the
    same colours, as PNGs of every size of THEME_SIZES, orvindel-SIZE.png in
    FOLDER (default app/desktop/icons), rasterised by rsvg-convert (Debian
    package librsvg2-bin).
"""

import os
import struct
import subprocess
import sys
import zlib

# The sizes of the hicolor theme's folders that desktops look in for an
# application's icon, from panels and menus up to application grids.
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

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


def theme_icons(folder, root):
    """Rasterises the scalable icon at each of the theme's sizes."""
    svg = os.path.join(root, "app", "desktop", "icons", "orvindel.svg")
    for size in THEME_SIZES:
        output = os.path.join(folder, "orvindel-%d.png" % size)
        subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size),
                        "--format", "png", "--output", output, svg], check=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) > 1 and sys.argv[1] == "--theme":
        folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "app", "desktop", "icons")
        theme_icons(folder, root)
        return
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "icon.png")
    with open(output, "wb") as f:
        f.write(png(draw()))


if __name__ == "__main__":
    main()
