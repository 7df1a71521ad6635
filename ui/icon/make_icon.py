#!/usr/bin/env python3
"""Draws Kestrel's application icon: a "K" mark on a rounded blue tile, its lower stroke in
a kestrel's rust colour. Writes one PNG per size beside this script and MainIcon.inc, the
same images as C++ byte arrays for the program's icon resource. Needs only the standard
library; run it again after changing the drawing:  python3 ui/icon/make_icon.py
"""
import os
import struct
import zlib

SIZES = (16, 24, 32, 48, 256)
SUPERSAMPLE = 4
TILE = (28, 84, 120)
BAR = (255, 255, 255)
RUST = (226, 120, 40)
HERE = os.path.dirname(os.path.abspath(__file__))


def inside_rounded_square(x, y, radius=0.2, margin=0.04):
    lo, hi = margin, 1.0 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def near_segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width ** 2


def colour_at(x, y):
    """The colour at a point of the unit square, or None outside the tile."""
    if not inside_rounded_square(x, y):
        return None
    if 0.27 <= x <= 0.41 and 0.2 <= y <= 0.8:
        return BAR
    if near_segment(x, y, 0.40, 0.52, 0.74, 0.22, 0.075):
        return BAR
    if near_segment(x, y, 0.46, 0.47, 0.75, 0.80, 0.075):
        return RUST
    return TILE


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, a * 255 // (n * n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def main():
    arrays = []
    for size in SIZES:
        data = png(size, render(size))
        with open(os.path.join(HERE, "kestrel-%d.png" % size), "wb") as f:
            f.write(data)
        body = ",".join(str(b) for b in data)
        arrays.append("constexpr std::uint8_t kMainIcon%d[] = {%s};\n" % (size, body))
    with open(os.path.join(HERE, "MainIcon.inc"), "w") as f:
        f.write("// Made by ui/icon/make_icon.py from its drawing: the application icon as PNG images.\n")
        f.write("// Do not edit by hand; run the script again.\n")
        f.writelines(arrays)


if __name__ == "__main__":
    main()
