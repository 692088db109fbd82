/*
 * Checks that RotateRenderPass turns a frame clockwise in quarter steps. An angle is first reduced
 * to one of four rotation types, which fixes the size the pass reports; drawing then fills a
 * destination whose texture getRotatedTexture() hands out. The pixel test compares that texture
 * with a mapping from output to input coordinates, for both row orders of the input. The last test
 * counts recorded GL calls to show that objects are reused between draws and released by
 * unprepare().
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/TimeUnit.h"
#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/RotateRenderPass.h"
#include "support/gl/GLTestFixture.h"
#include "support/gl/RecordingGLSuite.h"

namespace Orvane {
namespace Core {
namespace {

using Test::Image;
using Test::Rgba8;
using Test::ScopedGLRecording;
using Test::TestTexture;

// Angles are brought into one turn and then rounded to the nearest quarter, with a tie going to
// the lower one: 45 gives no turn and 46 gives 90. Negative angles wrap first, so -45 counts as
// 315 and ties down to 270, not to no turn. 450 is 360 + 90 and gives 90.
TEST(RotationTypeTest, FromDegrees) {
    const struct {
        int degrees;
        RotationType type;
    } cases[] = {
        {0, RotationTypeNone},   {45, RotationTypeNone},   {46, RotationType90},   {90, RotationType90},
        {135, RotationType90},   {136, RotationType180},   {180, RotationType180}, {225, RotationType180},
        {226, RotationType270},  {270, RotationType270},   {315, RotationType270}, {316, RotationTypeNone},
        {360, RotationTypeNone}, {450, RotationType90},    {-90, RotationType270}, {-270, RotationType90},
        {-45, RotationType270},  {-720, RotationTypeNone},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rotationTypeFromDegrees(c.degrees), c.type) << c.degrees << " degrees";
    }
}

TEST(RotationTypeTest, QuarterTurnsSwapTheSize) {
    const struct {
        int degrees;
        RotationType type;
        int width;
        int height;
    } cases[] = {
        {90, RotationType90, 1080, 1920},   {-270, RotationType90, 1080, 1920},
        {180, RotationType180, 1920, 1080}, {270, RotationType270, 1080, 1920},
        {0, RotationTypeNone, 1920, 1080},
    };
    for (const auto& c : cases) {
        // This constructor takes degrees, so -270 must come out as a clockwise 90 and swap 1920 x
        // 1080 to 1080 x 1920.
        RotateRenderPass pass(1920, 1080, c.degrees);
        EXPECT_EQ(pass.rotationType(), c.type) << c.degrees;
        EXPECT_EQ(pass.width(false), c.width) << c.degrees;
        EXPECT_EQ(pass.height(false), c.height) << c.degrees;
        EXPECT_EQ(pass.parent(), nullptr);
        // No destination before the first prepare.
        EXPECT_EQ(pass.getRotatedTexture(), GLTexture());
    }
    // The overload taking a RotationType must swap the sides in the same way.
    RotateRenderPass byType(640, 480, RotationType270);
    EXPECT_EQ(byType.width(false), 480);
    EXPECT_EQ(byType.height(false), 640);
}

// Unequal sides make a missed swap visible, and being this small keeps each pixel's path easy to
// follow by hand.
constexpr int kWidth = 3;
constexpr int kHeight = 2;

// Every pixel of the 3 x 2 input differs.
Rgba8 inputPixel(int x, int y) {
    // Red gives the column (40, 110, 180) and green the row (60, 180), so a wrong pixel tells
    // where it came from. Pixel (2, 1) is (180, 180, 30).
    return Rgba8(40 + 70 * x, 60 + 120 * y, 10 * (x + y), 255);
}

class RotateRenderPassTest : public Test::GLTestFixture {
protected:
    RotateRenderPassTest() : GLTestFixture(8, 8) {}

    // Draws the input through a pass of the type and reads the upright frame.
    Image rotate(RotationType type, bool flippedInput) {
        // Pixels are listed row by row from the top whatever flippedInput says; TestTexture
        // arranges the storage to match the flag.
        std::vector<Rgba8> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                pixels.push_back(inputPixel(x, y));
            }
        }
        TestTexture input(kWidth, kHeight, pixels, flippedInput);
        RotateRenderPass pass(kWidth, kHeight, type);
        pass.draw(input.glTexture(), TimeUnit());

        // The pass leaves frame buffer 0 bound.
        GLint frameBuffer = -1;
        Driver::GL()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
        EXPECT_EQ(frameBuffer, 0);

        const GLTexture rotated = pass.getRotatedTexture();
        EXPECT_NE(rotated.id, 0u);
        EXPECT_FALSE(rotated.flipped);
        // readBack works on a destination, so the texture is wrapped in one of the pass's turned
        // size. The image is read while the pass is still in scope.
        GLRenderDestination reader(pass.width(false), pass.height(false), static_cast<int>(rotated.id), false,
                                   -1);
        return readBack(&reader);
    }
};

TEST_F(RotateRenderPassTest, TurnsClockwiseByTheType) {
    // Expected output pixel at (x, y) of the upright frame, from the input,
    // for clockwise turns of 0, 90, 180 and 270 degrees.
    const std::function<Rgba8(int, int)> expected[4] = {
        [](int x, int y) { return inputPixel(x, y); },
        [](int x, int y) { return inputPixel(y, kHeight - 1 - x); },
        [](int x, int y) { return inputPixel(kWidth - 1 - x, kHeight - 1 - y); },
        [](int x, int y) { return inputPixel(kWidth - 1 - y, x); },
    };
    // The types are numbered 0 to 3 in quarter turns, which lets one index choose both the type
    // and the mapping. For type 1, output (1, 0) reads input (0, 2 - 1 - 1) = (0, 0): the top left
    // corner has moved to the top right, a clockwise turn.
    for (int type = 0; type < 4; ++type) {
        for (bool flippedInput : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", flipped input " << flippedInput);
            // The cast selects the constructor taking a type. A plain int would be read as
            // degrees, and 1 degree rounds to no turn.
            const Image image = rotate(static_cast<RotationType>(type), flippedInput);
            // Odd types are the quarter turns, where a 3 x 2 input gives a 2 x 3 frame.
            const bool quarter = type % 2 == 1;
            ASSERT_EQ(image.width(), quarter ? kHeight : kWidth);
            ASSERT_EQ(image.height(), quarter ? kWidth : kHeight);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    EXPECT_EQ(image.at(x, y), expected[type](x, y)) << "at (" << x << ", " << y << ")";
                }
            }
        }
    }
    expectNoGLError();
}

TEST_F(RotateRenderPassTest, MakesItsObjectsOnceAndFreesThemOnUnprepare) {
    TestTexture input(kWidth, kHeight, Rgba8(1, 2, 3, 255));
    RotateRenderPass pass(kWidth, kHeight, 90);
    // Starts after the input and the pass exist, so the counts cover only what draw() and
    // unprepare() do.
    ScopedGLRecording recording;
    pass.draw(GLTexture(), TimeUnit());
    // The destination is made by prepare even for an empty source, which draws nothing.
    EXPECT_NE(pass.getRotatedTexture().id, 0u);
    EXPECT_EQ(recording->count("glDrawArrays"), 0u);

    pass.draw(input.glTexture(), TimeUnit());
    pass.draw(input.glTexture(), TimeUnit());
    EXPECT_EQ(recording->count("glDrawArrays"), 2u);
    // One program, one buffer and one frame buffer serve all three draws; a count that grew with
    // the frames would mean objects are rebuilt each time.
    EXPECT_EQ(recording->count("glLinkProgram"), 1u);
    EXPECT_EQ(recording->count("glGenBuffers"), 1u);
    EXPECT_EQ(recording->count("glGenFramebuffers"), 1u);

    // Called while the recording is active. Locals go in reverse order, so the recording ends
    // before the pass is destroyed, and deletes left to the destructor would not be counted here.
    pass.unprepare();
    EXPECT_EQ(pass.getRotatedTexture(), GLTexture());
    EXPECT_EQ(recording->count("glDeleteProgram"), 1u);
    EXPECT_EQ(recording->count("glDeleteBuffers"), 1u);
    EXPECT_EQ(recording->count("glDeleteFramebuffers"), 1u);
}

} // namespace
} // namespace Core
} // namespace Orvane
