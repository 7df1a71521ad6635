#!/usr/bin/env python3
"""Draws Kestrel's application icon: a "K" mark on a rounded blue tile, its lower stroke in
a kestrel's rust colour. Writes one PNG per size beside this script, MainIcon.inc (the same
images as C++ byte arrays for the program's icon resource) and kestrel.ico (the Windows
icon resource: 32-bit bitmaps up to 48 px, PNG at 256 px, as Windows itself stores them).
Needs only the standard library; run it again after changing the drawing:
python3 ui/icon/make_icon.py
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


def dib(size, pixels):
    """An icon image as Windows keeps small sizes: a bottom-up 32-bit BGRA bitmap of twice the
    height (colour, then the 1-bit AND mask, all zero because the alpha channel decides)."""
    stride = 1 + size * 4
    colour = bytearray()
    for py in reversed(range(size)):
        row = pixels[py * stride + 1:(py + 1) * stride]
        for px in range(size):
            r, g, b, a = row[px * 4:px * 4 + 4]
            colour += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask_stride * size)


def ico(images):
    """An .ico file from (size, data) pairs."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return directory + body


def main():
    arrays = []
    entries = []
    for size in SIZES:
        pixels = render(size)
        data = png(size, pixels)
        entries.append((size, data if size >= 256 else dib(size, pixels)))
        with open(os.path.join(HERE, "kestrel-%d.png" % size), "wb") as f:
            f.write(data)
        body = ",".join(str(b) for b in data)
        arrays.append("constexpr std::uint8_t kMainIcon%d[] = {%s};\n" % (size, body))
    with open(os.path.join(HERE, "MainIcon.inc"), "w") as f:
        f.write("// Made by ui/icon/make_icon.py from its drawing: the application icon as PNG images.\n")
        f.write("// Do not edit by hand; run the script again.\n")
        f.writelines(arrays)
    with open(os.path.join(HERE, "kestrel.ico"), "wb") as f:
        f.write(ico(entries))


if __name__ == "__main__":
    main()
