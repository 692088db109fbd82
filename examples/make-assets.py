#!/usr/bin/env python3
"""Writes the image assets of the example templates (run once before playing them).

basics/assets/logo.png: a 64x64 RGBA picture, an opaque ring on a transparent
ground, which the "basics" template uses as an alpha matte.
warps/assets/: the pinned picture, the flag, the strip's tile and the
reflected logo of the "warps" template.
layers/assets/: the frame, photo and ramp of the "layers" template.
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


# The "layers" template: a nine-slice frame, a photo-like picture and a grey
# ramp that displaces a layer.
def write_layers_assets(here):
    assets = os.path.join(here, "layers", "assets")
    os.makedirs(assets, exist_ok=True)

    def frame(x, y):
        edge_x = x < 8 or x >= 40
        edge_y = y < 8 or y >= 40
        if edge_x and edge_y:
            return (180, 40, 40, 255)
        if edge_x or edge_y:
            return (230, 190, 90, 255)
        return (255, 255, 255, 60)

    def photo(x, y):
        return (40 + x, 80 + y, 220 - x, 255)

    def ramp(x, y):
        g = x * 255 // 159
        return (g, g, g, 255)

    write_png(os.path.join(assets, "frame.png"), 48, 48, frame)
    write_png(os.path.join(assets, "photo.png"), 160, 100, photo)
    write_png(os.path.join(assets, "ramp.png"), 160, 100, ramp)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = os.path.join(here, "basics", "assets")
    os.makedirs(assets, exist_ok=True)
    write_png(os.path.join(assets, "logo.png"), 64, 64, ring)
    write_warps_assets(here)
    write_layers_assets(here)


if __name__ == "__main__":
    main()
