#!/usr/bin/env python3
"""Writes the image assets of the example templates (run once before playing them).

basics/assets/logo.png: a 64x64 RGBA picture, an opaque ring on a transparent
ground, which the "basics" template uses as an alpha matte.
warps/assets/: the pinned picture, the flag, the strip's tile and the
reflected logo of the "warps" template.

keying/assets/greenscreen.png: a 160x120 figure in front of a green screen.

layers/assets/: the frame, photo and ramp of the "layers" template.

sound/music.wav: 3 s of a two-note tune, the "sound" template's music.

rubber/assets/figure.png: the bendable figure of the "rubber" template.

stylize/assets/: the picture and the soft-edged badge of the "stylize" template.

slots/assets/placeholder.png and slots/media/photo.png: the grey placeholder
of the "slots" template and the picture its replace.json puts in its place.

sticker/assets/star.png: the five-pointed star of the "sticker" template.

filter/assets/edge.png: the dark, soft frame edge of the "filter" template.

dynamic/media/photo1.png ... photo5.png: the user's photos for the "dynamic"
template, wide and tall, so that its blurred backs show.

edit-basic/assets/: the clip (a 3 s YUV4MPEG2 video), photo and music of the
"edit-basic" project document.

edit-effects/assets/: the badge that the "slide" track animation moves and
the red square whose opacity springs, of the "edit-effects" motion project;
the striped backdrop, the two clips and the green-screen presenter of the
"cuts" project.
"""
import math
import os
import struct
import wave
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


# ---- colour: the look-up table, a picture and a matted disc ----

def colour_assets(assets):
    """colour/assets: table.png, a 64x64 look-up table (16 blue slices in 4x4
    tiles of 16x16, red to the right and green downwards in a tile) that turns
    the colours sepia; photo.png, a 160x120 colour field to grade;
    matted.png, a 120x120 soft-edged orange disc premultiplied against white,
    whose fringe "ADBE Remove Color Matting" removes."""
    os.makedirs(assets, exist_ok=True)

    def table(x, y):
        r, g = (x % 16) / 15.0, (y % 16) / 15.0
        b = ((y // 16) * 4 + x // 16) / 15.0
        luma = 0.3 * r + 0.59 * g + 0.11 * b
        grade = (luma * 1.07 + 0.08, luma * 0.74 + 0.05, luma * 0.43 + 0.02)
        return tuple(int(round(min(1.0, c) * 255)) for c in grade) + (255,)

    def photo(x, y):
        return (int(255 * x / 159), int(255 * y / 119), int(255 * (1 - x / 159) * 0.8 + 40), 255)

    def matted(x, y):
        dx, dy = x - 59.5, y - 59.5
        alpha = max(0.0, min(1.0, (56.0 - (dx * dx + dy * dy) ** 0.5) / 16.0))
        colour = (1.0, 0.5, 0.1)
        return tuple(int(round((c * alpha + (1 - alpha)) * 255)) for c in colour) + (int(round(alpha * 255)),)

    write_png(os.path.join(assets, "table.png"), 64, 64, table)
    write_png(os.path.join(assets, "photo.png"), 160, 120, photo)
    write_png(os.path.join(assets, "matted.png"), 120, 120, matted)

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


# ---- sound: the template's music ----

def write_music(path, seconds=3.0, rate=44100):
    """A 16-bit stereo WAV: A4 then E5, each note softly attacked and released."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = bytearray()
    half = int(seconds * rate / 2)
    for k in range(2 * half):
        note = 440.0 if k < half else 659.25
        t = (k % half) / rate
        envelope = min(1.0, t / 0.02) * min(1.0, (half / rate - t) / 0.2)
        value = int(0.4 * envelope * math.sin(2 * math.pi * note * k / rate) * 32767)
        frames += struct.pack("<hh", value, value)
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


# The "rubber" template: a figure whose grid lines show how the rubber effect
# bends it; opaque inside a disc, transparent around it.
def write_rubber_assets(here):
    assets = os.path.join(here, "rubber", "assets")
    os.makedirs(assets, exist_ok=True)

    def figure(x, y):
        dx, dy = x - 79.5, y - 79.5
        if dx * dx + dy * dy > 64.0 * 64.0:
            return (0, 0, 0, 0)
        if x % 20 == 0 or y % 20 == 0:
            return (255, 255, 255, 255)
        return (230, 120 + y // 2, 40 + x // 2, 255)

    write_png(os.path.join(assets, "figure.png"), 160, 160, figure)


# The "stylize" template: a picture with bright bars (channel splits and
# blinds show on them) and a badge whose soft alpha edge the choker tightens.
def write_stylize_assets(here):
    assets = os.path.join(here, "stylize", "assets")
    os.makedirs(assets, exist_ok=True)

    def picture(x, y):
        if x % 40 < 6 or 50 <= y < 58:
            return (250, 250, 250, 255)
        return (40 + x, 60 + y, 200 - x // 2, 255)

    def badge(x, y):
        dx, dy = x - 79.5, y - 59.5
        alpha = max(0.0, min(1.0, (54.0 - (dx * dx + dy * dy) ** 0.5) / 20.0))
        return (60, 170, 230, int(round(alpha * 255)))

    write_png(os.path.join(assets, "picture.png"), 160, 120, picture)
    write_png(os.path.join(assets, "badge.png"), 160, 120, badge)


# The "edit-basic" project: a clip whose bars sweep across, a photo and music.
def write_edit_basic_assets(here, width=160, height=90, fps=30, seconds=3):
    assets = os.path.join(here, "edit-basic", "assets")
    os.makedirs(assets, exist_ok=True)
    with open(os.path.join(assets, "clip.y4m"), "wb") as out:
        out.write(b"YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n" % (width, height, fps))
        for k in range(fps * seconds):
            # Luma bars moving right; the chroma tints them from blue to red.
            shift = k * 4
            luma = bytes(40 + ((x + shift) // 20 % 2) * 160 for x in range(width)) * height
            u = bytes([160 - k]) * (width * height // 4)
            v = bytes([96 + k]) * (width * height // 4)
            out.write(b"FRAME\n" + luma + u + v)

    def photo(x, y):
        dx, dy = x - 47.5, y - 31.5
        if dx * dx + dy * dy <= 26 * 26:
            return (250, 200, 60, 255)
        return (30 + x, 90 + y, 160, 255)

    write_png(os.path.join(assets, "photo.png"), 96, 64, photo)
    write_music(os.path.join(assets, "music.wav"), seconds=3.5)


# The "edit-effects" motion project: a badge (a yellow disc on blue, so that
# its centre shows the same colour however it turns) and a red square.
def write_edit_effects_assets(here):
    assets = os.path.join(here, "edit-effects", "assets")
    os.makedirs(assets, exist_ok=True)

    def badge(x, y):
        dx, dy = x - 23.5, y - 23.5
        if dx * dx + dy * dy <= 12 * 12:
            return (250, 210, 60, 255)
        return (40, 90, 200, 255)

    write_png(os.path.join(assets, "badge.png"), 48, 48, badge)
    write_png(os.path.join(assets, "red.png"), 32, 32, lambda x, y: (255, 0, 0, 255))
    write_edit_cuts_assets(assets)


# The "cuts" project: a backdrop of hard stripes (which its blur turns grey),
# two plain clips joined by a wipe, and a presenter in front of a green screen.
def write_edit_cuts_assets(assets):
    write_png(os.path.join(assets, "backdrop.png"), 160, 90,
              lambda x, y: (230, 230, 230, 255) if (x // 4) % 2 else (30, 30, 30, 255))
    write_png(os.path.join(assets, "sunset.png"), 112, 63, lambda x, y: (240, 140, 40, 255))
    write_png(os.path.join(assets, "sea.png"), 112, 63, lambda x, y: (40, 160, 200, 255))
    write_png(os.path.join(assets, "greenscreen.png"), 160, 120, green_screen)


def write_slots_assets(here):
    assets = os.path.join(here, "slots", "assets")
    media = os.path.join(here, "slots", "media")
    os.makedirs(assets, exist_ok=True)
    os.makedirs(media, exist_ok=True)
    write_png(os.path.join(assets, "placeholder.png"), 160, 180, lambda x, y: (128, 128, 128, 255))

    def photo(x, y):
        dx, dy = x - 120, y - 60
        if dx * dx + dy * dy <= 30 * 30:
            return (250, 210, 80, 255)
        return (40 + y // 2, 110, 200 - y // 2, 255)

    write_png(os.path.join(media, "photo.png"), 240, 160, photo)


def write_sticker_assets(here):
    assets = os.path.join(here, "sticker", "assets")
    os.makedirs(assets, exist_ok=True)
    # Five outer points at radius 30, inner corners at 12, about (32, 32).
    corners = []
    for i in range(10):
        radius = 30.0 if i % 2 == 0 else 12.0
        angle = -math.pi / 2 + i * math.pi / 5
        corners.append((31.5 + radius * math.cos(angle), 31.5 + radius * math.sin(angle)))

    def star(x, y):
        # Even-odd crossing test against the star's outline.
        inside = False
        for i in range(10):
            (ax, ay), (bx, by) = corners[i], corners[i - 1]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
        return (255, 200, 40, 255) if inside else (0, 0, 0, 0)

    write_png(os.path.join(assets, "star.png"), 64, 64, star)


def write_filter_assets(here):
    assets = os.path.join(here, "filter", "assets")
    os.makedirs(assets, exist_ok=True)

    def edge(x, y):
        # Transparent in the middle, darker towards the corners.
        dx, dy = (x - 159.5) / 160.0, (y - 89.5) / 90.0
        d = min(1.0, max(0.0, (dx * dx + dy * dy) ** 0.5 - 0.55) / 0.6)
        return (0, 0, 0, int(round(255 * d)))

    write_png(os.path.join(assets, "edge.png"), 320, 180, edge)

# The "dynamic" template's photos: wide and tall pictures of a sun over
# stripes, each in its own colours.
def write_dynamic_media(here):
    media = os.path.join(here, "dynamic", "media")
    os.makedirs(media, exist_ok=True)
    photos = [
        (240, 120, (250, 200, 60), (40, 90, 160)),
        (120, 200, (240, 90, 70), (30, 120, 90)),
        (200, 150, (250, 240, 200), (120, 60, 140)),
        (300, 100, (90, 200, 240), (150, 90, 40)),
        (100, 160, (250, 160, 200), (50, 50, 90)),
    ]
    for index, (width, height, sun, ground) in enumerate(photos, start=1):
        def photo(x, y, width=width, height=height, sun=sun, ground=ground):
            dx, dy = x - width * 0.7, y - height * 0.35
            radius = min(width, height) * 0.2
            if dx * dx + dy * dy <= radius * radius:
                return sun + (255,)
            shade = 30 if (y // 10) % 2 else 0
            return (min(255, ground[0] + shade), min(255, ground[1] + shade), min(255, ground[2] + shade), 255)

        write_png(os.path.join(media, "photo%d.png" % index), width, height, photo)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    assets = os.path.join(here, "basics", "assets")
    os.makedirs(assets, exist_ok=True)
    write_png(os.path.join(assets, "logo.png"), 64, 64, ring)
    write_warps_assets(here)
    colour_assets(os.path.join(here, "colour", "assets"))
    write_keying_assets(here)
    write_generated_shaders_assets(here)
    write_layers_assets(here)
    write_music(os.path.join(here, "sound", "music.wav"))
    write_rubber_assets(here)
    write_stylize_assets(here)
    write_edit_basic_assets(here)
    write_edit_effects_assets(here)
    write_slots_assets(here)
    write_sticker_assets(here)
    write_filter_assets(here)
    write_dynamic_media(here)


if __name__ == "__main__":
    main()
