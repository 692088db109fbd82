/*
 * Checks the pixels that FaceLandmarkDisplay draws over a known picture. Points on a regular grid
 * are passed in as x, y pairs, the layer is drawn with a test texture, and the image read back is
 * compared with squares worked out by hand. The picture holds no black, so a black pixel can only
 * come from a point. The tests also cover clearing the points, passing too many and cloning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "composition/effects/RenderEffectManager.h"
#include "effects/FaceLandmarkDisplay.h"
#include "effects/LayerEffectFixture.h"

using namespace Orvane::Core;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// Large enough for the whole grid: the last row is at 8 + 14 * 8 = 120, and the larger squares
// reach 4 pixels beyond it, to 124.
const int kSize = 128;
const Rgba8 kBlack(0, 0, 0, 255);

// 68 points on a grid 14 px apart, at pixel centres (or on pixel corners).
std::vector<float> gridPoints(float at) {
    // Two floats for each point, 136 in all, in rows of eight. Point 67 falls in column 3 of row
    // 8, at (50, 120) before the offset.
    std::vector<float> values;
    for (int i = 0; i < 68; ++i) {
        values.push_back(static_cast<float>(8 + 14 * (i % 8)) + at);
        values.push_back(static_cast<float>(8 + 14 * (i / 8)) + at);
    }
    return values;
}

class FaceLandmarks : public EffectTest::LayerEffectFixture {
protected:
    FaceLandmarkDisplay* addDisplay(RenderLayer* l) {
        // Handed to the layer by addEffect; the pointer returned is for setting it up, not for
        // deleting.
        auto* display = new FaceLandmarkDisplay(l);
        l->addEffect(display);
        return display;
    }

    // White with a marked top-left corner, so that orientation shows.
    static std::vector<Rgba8> picture() {
        std::vector<Rgba8> pixels(kSize * kSize, Rgba8(255, 255, 255, 255));
        pixels[0] = Rgba8(255, 0, 0, 255);
        return pixels;
    }
};

} // namespace

// Each point is a black square of the point size on its own pixels; the
// rest is the picture, upright whatever way the input is stored.
TEST_F(FaceLandmarks, SquaresOnTheirPixels) {
    struct Case {
        float size;
        float at; // odd sizes centre on a pixel, even ones on a corner
        int half;
    };
    // Size 5 around 8.5 spans 6 to 11, so pixels 6 to 10, two either side of 8. Size 10 around 8
    // spans 3 to 13, so pixels 3 to 12, five before and four after.
    const Case cases[] = {{5.0f, 0.5f, 2}, {10.0f, 0.0f, 5}};
    const std::vector<Rgba8> pixels = picture();
    for (const Case& c : cases) {
        const std::vector<float> points = gridPoints(c.at);
        for (bool flipped : {false, true}) {
            RenderLayer* l = layer(kSize, kSize);
            FaceLandmarkDisplay* display = addDisplay(l);
            // Size 5 is deliberately not set, so the first case also checks the default.
            if (c.size != 5.0f) {
                display->setPointSize(c.size);
            }
            display->updateLandmark(points.data(), static_cast<int>(points.size()));
            TestTexture input(kSize, kSize, pixels, flipped);
            const Image out = drawLayer(l, input.glTexture());
            int black = 0;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    black += out.at(x, y) == kBlack ? 1 : 0;
                }
            }
            const int side = static_cast<int>(c.size);
            // Gives 1700 for size 5 and 6800 for size 10. The exact total holds because squares at
            // most 10 wide on a 14 pixel grid cannot overlap, and it would show any stray black
            // pixel.
            EXPECT_EQ(black, 68 * side * side) << c.size << (flipped ? " flipped" : "");
            for (int i = 0; i < 68; i += 5) {
                const int x = 8 + 14 * (i % 8);
                const int y = 8 + 14 * (i / 8);
                const int first = -c.half;
                // An even size has no middle pixel, so its far side is one pixel shorter.
                const int last = c.at > 0.0f ? c.half : c.half - 1;
                EXPECT_EQ(out.at(x + first, y + first), kBlack) << i;
                EXPECT_EQ(out.at(x + last, y + last), kBlack) << i;
                // One pixel past the right edge and one above the top must still be picture.
                EXPECT_NE(out.at(x + last + 1, y), kBlack) << i;
                EXPECT_NE(out.at(x, y + first - 1), kBlack) << i;
            }
            EXPECT_EQ(out.at(0, 0), Rgba8(255, 0, 0, 255)) << flipped;
        }
    }
}

TEST_F(FaceLandmarks, WithoutPointsItCopies) {
    const std::vector<Rgba8> pixels = picture();
    TestTexture input(kSize, kSize, pixels, true);
    RenderLayer* l = layer(kSize, kSize);
    FaceLandmarkDisplay* display = addDisplay(l);
    EXPECT_EQ(display->matchName(), "JW_Face_Landmark_Display");
    const std::vector<float> points = gridPoints(0.5f);
    display->updateLandmark(points.data(), 136);
    // Null empties the list although the count still says 136; the real points set just before
    // prove that something was cleared.
    display->updateLandmark(nullptr, 136);
    EXPECT_TRUE(display->landmarks().empty());
    const Image out = drawLayer(l, input.glTexture());
    // A step of 7 shares no factor with the width of 128, so the samples move through all the
    // columns, starting at the red corner.
    for (int i = 0; i < kSize * kSize; i += 7) {
        ASSERT_EQ(out.at(i % kSize, i / kSize), pixels[i]) << i;
    }
}

// More than 68 points draw the first 68; a clone draws after the original
// is gone.
TEST_F(FaceLandmarks, CloneAndExtraPoints) {
    RenderLayer* l = layer(kSize, kSize);
    RenderEffect* made = RenderEffectManager::createEffect("JW_Face_Landmark_Display", l);
    ASSERT_NE(made, nullptr);
    std::vector<float> points = gridPoints(0.5f);
    // Points 69 and 70 lie in the last grid row, to the right of its last square, where nothing
    // else draws; (60, 120) stays white only if they are ignored.
    points.insert(points.end(), {60.5f, 120.5f, 100.5f, 120.5f});
    static_cast<FaceLandmarkDisplay*>(made)->updateLandmark(points.data(), static_cast<int>(points.size()));
    RenderLayer* other = layer(kSize, kSize);
    RenderEffect* clone = RenderEffectManager::cloneEffect(made, other);
    ASSERT_NE(clone, nullptr);
    // Deleted before the clone draws, so the clone must hold the points itself instead of
    // referring to the original's.
    delete made;
    other->addEffect(clone);
    TestTexture input(kSize, kSize, picture());
    const Image out = drawLayer(other, input.glTexture());
    EXPECT_EQ(out.at(8, 8), kBlack);
    EXPECT_NE(out.at(60, 120), kBlack);
}
