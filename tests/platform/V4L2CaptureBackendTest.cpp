/*
 * Tests the camera backend without needing a camera. A hand-made YUYV picture goes through
 * convertToPortrait, and the result is compared with colours computed here by formula. The other
 * tests make a backend and look at what that registers with FFmpeg and at its state after open has
 * failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixfmt.h>
}

#include "platform/V4L2CaptureBackend.h"

namespace Orvane {
namespace Test {
namespace {

using Platform::V4L2CaptureBackend;

struct Yuv {
    int y, u, v;
};

// Limited-range BT.601 to 8-bit B, G, R.
void bt601(const Yuv& c, double bgr[3]) {
    // Black is luma 16 and neutral chroma is 128, so these come off first. {82, 90, 240} gives y
    // 76.8, u -38, v 112: R 255.6 clamped to 255, G 0.7, B 0.2, which is red.
    const double y = 1.164 * (c.y - 16);
    const double u = c.u - 128;
    const double v = c.v - 128;
    bgr[2] = std::clamp(y + 1.596 * v, 0.0, 255.0);
    bgr[1] = std::clamp(y - 0.392 * u - 0.813 * v, 0.0, 255.0);
    bgr[0] = std::clamp(y + 2.017 * u, 0.0, 255.0);
}

// A 4 x 2 YUYV frame: each pair of pixels shares its chroma, so every pixel
// has an exact colour.
std::vector<uint8_t> yuyv(const Yuv px[2][4]) {
    std::vector<uint8_t> out;
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 4; x += 2) {
            out.push_back(static_cast<uint8_t>(px[row][x].y));
            out.push_back(static_cast<uint8_t>(px[row][x].u));
            out.push_back(static_cast<uint8_t>(px[row][x + 1].y));
            out.push_back(static_cast<uint8_t>(px[row][x].v));
        }
    }
    return out;
}

TEST(V4L2CaptureBackendTest, YuyvTurnsClockwiseToPortraitBgra) {
    const Yuv px[2][4] = {
        {{82, 90, 240}, {100, 90, 240}, {145, 54, 34}, {160, 54, 34}},
        {{41, 240, 110}, {60, 240, 110}, {235, 128, 128}, {16, 128, 128}},
    };
    std::vector<uint8_t> frame = yuyv(px);
    const uint8_t* planes[4] = {frame.data(), nullptr, nullptr, nullptr};
    // YUYV is packed in one plane at two bytes a pixel, so a row of 4 pixels takes 8 bytes.
    const int strides[4] = {8, 0, 0, 0};
    for (bool mirrored : {false, true}) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(V4L2CaptureBackend::convertToPortrait(planes, strides, AV_PIX_FMT_YUYV422, 4, 2, 2, 4,
                                                          mirrored, out));
        ASSERT_EQ(out.size(), 2u * 4u * 4u);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 2; ++x) {
                // Clockwise: portrait (x, y) shows landscape (y, 1 - x).
                const int px0 = mirrored ? 1 - x : x;
                // Unmirrored, output (0, 0) is px[1][0], the bottom left source pixel; mirrored,
                // it is px[0][0].
                double expected[3];
                bt601(px[1 - px0][y], expected);
                const uint8_t* p = &out[(static_cast<size_t>(y) * 2 + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(p[c], expected[c], 2.0) << "mirrored " << mirrored << " at " << x << "," << y;
                }
                EXPECT_EQ(p[3], 255);
            }
        }
    }
}

TEST(V4L2CaptureBackendTest, RejectsUnconvertibleInput) {
    std::vector<uint8_t> frame(16, 0);
    const uint8_t* planes[4] = {frame.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {8, 0, 0, 0};
    std::vector<uint8_t> out;
    // The buffer and strides fit a 4 x 2 picture, so each refusal comes from the one bad argument:
    // an unknown pixel format, a zero source width, a zero output width.
    EXPECT_FALSE(V4L2CaptureBackend::convertToPortrait(planes, strides, -1, 4, 2, 2, 4, false, out));
    EXPECT_FALSE(V4L2CaptureBackend::convertToPortrait(planes, strides, AV_PIX_FMT_YUYV422, 0, 2, 2, 4, false, out));
    EXPECT_FALSE(V4L2CaptureBackend::convertToPortrait(planes, strides, AV_PIX_FMT_YUYV422, 4, 2, 0, 4, false, out));
}

// The device library is loaded by the backend itself, not linked: once one
// is made, FFmpeg knows the camera input.
TEST(V4L2CaptureBackendTest, MakingOneRegistersTheCameraInput) {
    V4L2CaptureBackend backend;
    EXPECT_NE(av_find_input_format("video4linux2"), nullptr);
}

TEST(V4L2CaptureBackendTest, WithoutADeviceNothingStarts) {
    V4L2CaptureBackend backend;
    if (backend.open(true, 480, 640, 30)) {
        GTEST_SKIP() << "a camera is attached";
    }
    EXPECT_FALSE(backend.hasDevice());
    backend.start();
    EXPECT_FALSE(backend.isRunning());
    EXPECT_FALSE(backend.switchSide(false));
    std::string error;
    EXPECT_TRUE(backend.lockForConfiguration(error));
    // Without a device the lock still succeeds, but the torch request must leave the mode at 0.
    backend.setTorchMode(1);
    EXPECT_EQ(backend.torchMode(), 0);
}

} // namespace
} // namespace Test
} // namespace Orvane
