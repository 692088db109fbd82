#pragma once

// Writers of small media files for tests and benchmarks, made with
// libavformat/libavcodec, and the frame-index pattern their frames carry.

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {
namespace Test {

struct TestVideoParams {
    int width = 64;
    int height = 48;
    double fps = 30.0;
    int frames = 30;
    // FFmpeg encoder name ("libx264", "mpeg4", "ffv1", "rawvideo", ...).
    // The container comes from the file extension.
    std::string codec = "libx264";
    // An AAC (or the container's default) sine track as long as the video.
    bool withAudio = false;
    // With withAudio: how many audio streams (each the same tone).
    int audioStreams = 1;
    // Time of the first video frame; the audio still starts at 0.
    double startSeconds = 0.0;
    // MP4: the index before the media data, so that a cut file still opens.
    bool fastStart = false;
    // Rotation of the display transform in degrees, as a reader reports it
    // (atan2(b, a) of the matrix): 90, -90, 180, 0.
    int rotation = 0;
    // Index encoded into the first frame; frame k carries firstIndex + k.
    int firstIndex = 0;
    // Key frame interval (0: the encoder's choice).
    int gopSize = 10;
    // Per-pixel noise over the pattern, for realistic bit rates.
    bool textured = false;
    // 0xRRGGBB: every frame is this colour instead of the pattern (-1: off).
    int solidColor = -1;
};

// Writes a video whose frame k shows the index pattern of firstIndex + k.
bool writeTestVideo(const std::string& path, const TestVideoParams& params);
bool writeTestVideo(const std::string& path, int width, int height, double fps, int frames,
                    const std::string& codec = "libx264", bool withAudio = false, int rotation = 0);

// Writes an audio-only file (the container's default audio codec; a 440 Hz
// tone).
bool writeTestAudio(const std::string& path, double seconds, int sampleRate = 44100);

// The frame-index pattern: the picture is cut into 4 x 3 cells, row by row
// from the top left; cell k is white when bit k of the index is set, black
// otherwise. Robust to lossy coding and to any colour order.
constexpr int kIndexPatternBits = 12;

// Draws the pattern into 8-bit pixels with `channels` bytes per pixel (3 or
// 4; a fourth byte is set to 255), rows top first, `stride` bytes apart.
void drawIndexPattern(uint8_t* pixels, int width, int height, int stride, int channels, int index);

// Reads the index from 4-byte pixels (any channel order; the first three
// channels are averaged); rows top first unless bottomUp. -1 when a cell is
// neither clearly black nor clearly white.
int readIndexPattern(const uint8_t* pixels, int width, int height, int stride, bool bottomUp = false);

// Every picture of a movie as packed 8-bit RGB of width x height, decoded by
// the ffmpeg tool (through the matrix the file is tagged with) into the file
// `raw`, which it replaces. False when the tool fails.
bool decodeRgbFrames(const std::string& movie, const std::string& raw, int width, int height,
                     std::vector<std::string>& frames);
// The bytes of an MP4 or QuickTime file with every sample size box
// ("stsz") giving one size of 1 byte for 20 million samples: what a few
// kilobytes can declare, and FFmpeg would index sample by sample (a minute
// and gigabytes) while opening the file. `patched` gets the number of boxes
// changed.
std::string declareManySamples(std::string bytes, int* patched = nullptr);

// Peak signal to noise ratio in dB of two pictures of the same size; 99 for
// identical ones.
double psnrRgb(const std::string& a, const std::string& b);

} // namespace Test
} // namespace Orvane
