#!/usr/bin/env python3
"""Writes the clip of the reverse example with the ffmpeg tool.

    examples/postprocess/make-reverse-clip.py
    build/tools/orvane-player reverse examples/postprocess/clip.mp4 -o clip-reversed.mp4
    build/tools/orvane-player extract-audio examples/postprocess/clip.mp4 -o clip-sound.m4a

clip.mp4: 4 s, 320x240 at 25 fps, a counting test picture with a rising
tone (200 Hz to 2 kHz). Reversed, the counter runs down and the tone falls;
the extracted sound is the rising tone alone.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    out = os.path.join(HERE, "clip.mp4")
    tone = "aevalsrc=0.5*sin(2*PI*(200*t+225*t*t)):s=44100:d=4"
    command = ["ffmpeg", "-v", "error", "-y",
               "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
               "-f", "lavfi", "-i", tone,
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", out]
    try:
        subprocess.run(command, check=True)
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit("cannot write %s: %s" % (out, error))


if __name__ == "__main__":
    main()
