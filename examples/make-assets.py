#!/usr/bin/env python3
"""Writes the image assets of the example templates (run once before playing them).

basics/assets/logo.png: a 64x64 RGBA picture, an opaque ring on a transparent
ground, which the "basics" template uses as an alpha matte.
warps/assets/: the pinned picture, the flag, the strip's tile and the
reflected logo of the "warps" template.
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


# The "warps" template: pictures whose lines show how they are bent.
def write_warps_assets(here):
    assets = os.path.join(here, "warps", "assets")
    os.makedirs(assets, exist_ok=True)

    def picture(x, y):
        if x % 16 == 0 or y % 16 == 0:
            return (255, 255, 255, 255)
        return (40 + x * 2, 60 + y * 3, 200 - x, 255)

    def flag(x, y):
        return (200, 30, 40, 255) if (y // 8) % 2 == 0 else (240, 240, 240, 255)

    def tile(x, y):
        return (250, 200, 40, 255) if (x // 8 + y // 8) % 2 == 0 else (40, 90, 200, 255)

    write_png(os.path.join(assets, "picture.png"), 96, 64, picture)
    write_png(os.path.join(assets, "flag.png"), 80, 48, flag)
    write_png(os.path.join(assets, "tile.png"), 32, 32, tile)
    write_png(os.path.join(assets, "logo.png"), 64, 64, ring)


# The "generated-shaders" template: one smooth picture with hard edges, so
# that blurs, cells and fills show what they do to it.
def write_generated_shaders_assets(here):
    assets = os.path.join(here, "generated-shaders", "assets")
    os.makedirs(assets, exist_ok=True)

    def photo(x, y):
        if 24 <= x < 48 and 12 <= y < 36:
            return (250, 240, 220, 255)
        return (30 + x * 3, 50 + y * 4, 220 - x * 2, 255)

    write_png(os.path.join(assets, "photo.png"), 72, 48, photo)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = os.path.join(here, "basics", "assets")
    os.makedirs(assets, exist_ok=True)
    write_png(os.path.join(assets, "logo.png"), 64, 64, ring)
    write_warps_assets(here)
    write_generated_shaders_assets(here)


if __name__ == "__main__":
    main()
