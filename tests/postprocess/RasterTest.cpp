// The compositor's picture operations against values worked out by hand:
// bilinear samples between pixel centres, black outside the picture, and
// premultiplied "over" at an opacity.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "postprocess/Raster.h"

namespace {

// A 4 x 1 ramp: red 0, 40, 80, 120; green 255; blue 0; opaque.
std::vector<uint8_t> ramp() {
    std::vector<uint8_t> pixels;
    for (int x = 0; x < 4; ++x) {
        pixels.insert(pixels.end(), {static_cast<uint8_t>(40 * x), 255, 0, 255});
    }
    return pixels;
}

} // namespace

TEST(Raster, WarpSamplesBetweenCentresAndBlackOutside) {
    const std::vector<uint8_t> src = ramp();
    const struct {
        QZAffineTransform transform;
        std::vector<int> reds;   // red of each of 4 destination pixels
        std::vector<int> greens; // 0: outside (black)
    } cases[] = {
        {QZAffineTransform::identity(), {0, 40, 80, 120}, {255, 255, 255, 255}},
        {QZAffineTransform{1, 0, 0, 1, 1, 0}, {0, 0, 40, 80}, {0, 255, 255, 255}},       // whole pixel
        {QZAffineTransform{1, 0, 0, 1, 0.5, 0}, {0, 20, 60, 100}, {255, 255, 255, 255}}, // half pixel
        {QZAffineTransform{-1, 0, 0, 1, 4, 0}, {120, 80, 40, 0}, {255, 255, 255, 255}},  // mirror
        {QZAffineTransform{2, 0, 0, 1, 0, 0}, {0, 10, 30, 50}, {255, 255, 255, 255}},    // twice as wide
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> dst(4 * 4, 7);
        Raster::warp(src.data(), 4, 1, 16, c.transform, dst.data(), 4, 1);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(dst[x * 4], c.reds[x])
                << "tx " << c.transform.tx << " a " << c.transform.a << " x " << x;
            EXPECT_EQ(dst[x * 4 + 1], c.greens[x]) << "tx " << c.transform.tx << " x " << x;
            EXPECT_EQ(dst[x * 4 + 3], 255);
        }
    }
    // A quarter turn: the 4 x 1 row becomes a 1 x 4 column, top down.
    std::vector<uint8_t> column(4 * 4, 7);
    Raster::warp(src.data(), 4, 1, 16, QZAffineTransform{0, 1, -1, 0, 1, 0}, column.data(), 1, 4);
    for (int y = 0; y < 4; ++y) {
        EXPECT_EQ(column[y * 4], 40 * y);
    }
}

TEST(Raster, StretchOverIsPremultipliedOverAtTheOpacity) {
    // One premultiplied pixel: half-transparent red (128, 0, 0, 128).
    const uint8_t src[4] = {128, 0, 0, 128};
    const struct {
        float opacity;
        int red;
        int green;
    } cases[] = {
        {1.0f, 128 + 64, 64}, // 128 + 128 x (1 - 0.5)
        {0.5f, 64 + 96, 96},  // 64 + 128 x (1 - 0.25)
        {0.0f, 128, 128},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> dst(3 * 2 * 4);
        for (size_t i = 0; i < dst.size(); i += 4) {
            dst[i] = dst[i + 1] = dst[i + 2] = 128;
            dst[i + 3] = 255;
        }
        Raster::stretchOver(src, 1, 1, c.opacity, dst.data(), 3, 2);
        for (size_t i = 0; i < dst.size(); i += 4) {
            EXPECT_NEAR(dst[i], c.red, 1) << c.opacity;
            EXPECT_NEAR(dst[i + 1], c.green, 1) << c.opacity;
            EXPECT_EQ(dst[i + 3], 255);
        }
    }
}
