#!/usr/bin/env python3
"""Writes the image assets of the example templates (run once before playing them).

basics/assets/logo.png: a 64x64 RGBA picture, an opaque ring on a transparent
ground, which the "basics" template uses as an alpha matte.
keying/assets/greenscreen.png: a 160x120 figure in front of a green screen.
"""
import os
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def ring(x, y):
    dx, dy = x - 31.5, y - 31.5
    r = (dx * dx + dy * dy) ** 0.5
    inside = 14.0 <= r <= 30.0
    return (255, 255, 255, 255) if inside else (0, 0, 0, 0)


# ---- keying: a green-screen picture ----

def green_screen(x, y):
    """A warm figure (a head on shoulders) in front of an uneven green screen."""
    head = ((x - 80) / 22.0) ** 2 + ((y - 46) / 26.0) ** 2 <= 1.0
    body = y >= 74 and ((x - 80) / 50.0) ** 2 + ((y - 120) / 48.0) ** 2 <= 1.0
    if head:
        return (214, 160, 128, 255)
    if body:
        return (60, 70, 150, 255)
    shade = (x + y) % 24  # the screen is not perfectly even
    return (40 + shade // 3, 190 + shade, 60, 255)


def write_keying_assets(here):
    assets = os.path.join(here, "keying", "assets")
    os.makedirs(assets, exist_ok=True)
    write_png(os.path.join(assets, "greenscreen.png"), 160, 120, green_screen)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = os.path.join(here, "basics", "assets")
    os.makedirs(assets, exist_ok=True)
    write_png(os.path.join(assets, "logo.png"), 64, 64, ring)
    write_keying_assets(here)


if __name__ == "__main__":
    main()
