#!/usr/bin/env python3
"""Writes the watermark and the music of the compose example.

    examples/postprocess/make-gif.py
    examples/postprocess/make-compose-assets.py
    build/tools/orvane-player compose examples/postprocess/spinner.gif -o spinner-marked.mp4 \\
        --size 192x192 --meta "spinner with a badge" \\
        --watermark examples/postprocess/badge.png --at 0.3,0.6 \\
        --music examples/postprocess/music.wav --loop --volume 0.5

badge.png: 96x96, a translucent orange badge in the lower right corner on a
clear ground; stretched over the whole picture, it fades in over one frame
at 0.3 s and out after 0.9 s.
music.wav: the two-note tune of the "sound" template (3 s), here looped and
cut to the 1.2 s of the spinner at half its volume.
"""
import os
import runpy
import types

HERE = os.path.dirname(os.path.abspath(__file__))


def shared_writers():
    """The PNG and WAV writers of examples/make-assets.py."""
    # Run as a module of its own: its main() stays unrun.
    return types.SimpleNamespace(**runpy.run_path(os.path.join(HERE, "..", "make-assets.py")))


def badge(x, y):
    dx, dy = x - 72, y - 72
    if dx * dx + dy * dy <= 16 * 16:
        return (255, 140, 0, 200)
    return (0, 0, 0, 0)


def main():
    writers = shared_writers()
    writers.write_png(os.path.join(HERE, "badge.png"), 96, 96, badge)
    writers.write_music(os.path.join(HERE, "music.wav"))


if __name__ == "__main__":
    main()
