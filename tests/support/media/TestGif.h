#pragma once

// Writer of small GIF files for tests, made with giflib.

#include <cstdint>
#include <string>
#include <vector>

namespace Orvane {
namespace Test {

struct TestGifColor {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

struct TestGifFrame {
    // The frame's rectangle; a width or height of 0 means the whole screen.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // width x height colour indices, rows top first; empty: every pixel is
    // `fill`.
    std::vector<uint8_t> indices;
    int fill = 0;
    // Delay in hundredths of a second.
    int delayCs = 10;
    // 0 unspecified, 1 keep, 2 clear to background, 3 restore previous.
    int disposal = 0;
    // Transparent colour index, or -1.
    int transparent = -1;
    // A local colour table (empty: the global one is used).
    std::vector<TestGifColor> localColors;
    // Whether the frame has a graphics control block at all.
    bool withControlBlock = true;
};

struct TestGifParams {
    int width = 4;
    int height = 4;
    // The global colour table (padded to a power of two); empty: none.
    std::vector<TestGifColor> globalColors;
    int backgroundIndex = 0;
    // NETSCAPE2.0 loop count; -1 writes no loop block.
    int loopCount = -1;
    std::vector<TestGifFrame> frames;
    // When above 0, the logical screen size written into the header instead
    // of width x height (frames are laid out on width x height): to make
    // frames reach outside the screen or headers ask for huge canvases.
    int declaredWidth = 0;
    int declaredHeight = 0;
};

bool writeTestGif(const std::string& path, const TestGifParams& params);

} // namespace Test
} // namespace Orvane
