#!/usr/bin/env python3
"""Writes spinner.gif, a small animated GIF for the post-processing example.

    examples/postprocess/make-gif.py
    build/tools/orvane-player gif2mp4 examples/postprocess/spinner.gif -o spinner.mp4

spinner.gif: 96x96, eight frames of a dot going round a ring, the first frame
held 0.5 s and the others 0.1 s each, so the MP4 lasts 1.2 s and shows how each
frame keeps its own delay.
"""
import math
import os
import struct

SIZE = 96
FRAMES = 8
PALETTE = [(20, 24, 40), (90, 100, 140), (255, 200, 40), (255, 255, 255)]


def lzw(indices, min_code_size=2):
    """GIF LZW with a plain growing dictionary, reset when full."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    size = min_code_size + 1
    emit(clear, size)
    current = ()
    for value in indices:
        candidate = current + (value,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], size)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            size = min_code_size + 1
        current = (value,)
    if current:
        emit(table[current], size)
    emit(end, size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    blocks = bytearray([min_code_size])
    for start in range(0, len(out), 255):
        chunk = out[start:start + 255]
        blocks.append(len(chunk))
        blocks.extend(chunk)
    blocks.append(0)
    return bytes(blocks)


def frame_pixels(k):
    angle = 2 * math.pi * k / FRAMES
    cx = SIZE / 2 + 30 * math.cos(angle)
    cy = SIZE / 2 + 30 * math.sin(angle)
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - SIZE / 2, y - SIZE / 2)
            if math.hypot(x - cx, y - cy) <= 9:
                pixels.append(2 if math.hypot(x - cx, y - cy) > 4 else 3)
            elif 27 <= r <= 33:
                pixels.append(1)
            else:
                pixels.append(0)
    return pixels


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spinner.gif")
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0x80 | 0x01, 0, 0)  # 4-colour global table
    for colour in PALETTE:
        data += bytes(colour)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for k in range(FRAMES):
        delay = 50 if k == 0 else 10  # hundredths of a second
        data += b"\x21\xF9\x04" + struct.pack("<BHBB", 0, delay, 0, 0)
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += lzw(frame_pixels(k))
    data += b"\x3B"
    with open(path, "wb") as out:
        out.write(data)
    print(path)


if __name__ == "__main__":
    main()
