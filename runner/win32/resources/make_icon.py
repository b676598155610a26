#!/usr/bin/env python3
"""Draws the program icon (a blue rounded square with a white "V") and writes app_icon.ico with
32-bit images of 16, 24, 32, 48, 64, 128 and 256 pixels. Standard library only; run it again after
changing the drawing and commit the result."""
import math
import struct
import sys
import zlib

SIZES = [16, 24, 32, 48, 64, 128, 256]


def coverage(inside, x, y, samples=4):
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def draw(n):
    """Rows of (r, g, b, a) from the top, each value 0..255."""
    radius = n * 0.22

    def in_square(px, py):
        cx = min(max(px, radius), n - radius)
        cy = min(max(py, radius), n - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2

    # The "V": two thick strokes meeting at the bottom centre.
    top_y, bottom_y = n * 0.26, n * 0.76
    left_x, right_x, mid_x = n * 0.26, n * 0.74, n * 0.5
    half = max(n * 0.075, 0.9)

    def near_segment(px, py, ax, ay, bx, by):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) <= half

    def in_v(px, py):
        return near_segment(px, py, left_x, top_y, mid_x, bottom_y) or near_segment(
            px, py, right_x, top_y, mid_x, bottom_y)

    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            a = coverage(in_square, x, y)
            if a == 0:
                row.append((0, 0, 0, 0))
                continue
            t = y / max(n - 1, 1)
            base = (int(40 + 20 * t), int(110 - 40 * t), int(230 - 50 * t))
            v = coverage(in_v, x, y)
            color = tuple(int(base[i] * (1 - v) + 255 * v) for i in range(3))
            row.append(color + (int(round(255 * a)),))
        rows.append(row)
    return rows


def dib(n, rows):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((n + 31) // 32) * 4
    mask = bytes(mask_stride * n)  # alpha carries the shape; the mask is all "opaque"
    return header + bytes(pixels) + mask


def png(n, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = []
    for n in SIZES:
        rows = draw(n)
        images.append((n, png(n, rows) if n == 256 else dib(n, rows)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "app_icon.ico")
