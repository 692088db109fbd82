/*
 * Checks the pattern effect, which fills a layer with a grid of figures. The first test needs no
 * GL: it loads parameters, prepares a frame, builds the grid and reads the cell rectangles. The
 * drawing tests compare alpha with a formula for the circles, and cover dissolve, wipe, the
 * fallback for an unknown shape, half-size drawing and a picture layer without content. Parameters
 * are addressed by index, and small helpers put together their JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/SuperPattern.h"
#include "effects/PatternPortUtil.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using EffectTest::param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// `value` is JSON text, and its value count is passed along with it. That lets a list such as [1,
// 6, 6] give one value per frame.
std::string number(int index, const std::string& value) {
    return param(index, 5, value, EffectTest::valueCount(value));
}

// A grid of red figures with stretched coordinates; `more` comes first, so
// it overrides (the first parameter of an index counts).
std::vector<std::string> patternGrid(int columns, int rows, int shape, std::vector<std::string> more) {
    // Indices 1, 2 and 3 are columns, rows and shape, and 4 is the red colour.
    std::vector<std::string> defaults = {number(1, std::to_string(columns)), number(2, std::to_string(rows)),
                                         number(3, std::to_string(shape)), param(4, 6, "[1, 0, 0, 1]"),
                                         number(6, "3"), number(8, "1")};
    more.insert(more.end(), defaults.begin(), defaults.end());
    return more;
}

// The caller owns the result until it is given to a layer, or deletes it after copying.
SuperPattern* patternWith(RenderLayer* layer, const std::vector<std::string>& params) {
    auto* pattern = new SuperPattern(layer);
    pattern->loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Super_Pattern", params)), nullptr);
    return pattern;
}

// Each vertex has six floats: position, texture coordinate, then the corner of its cell. Floats 4
// and 5 of the first vertex are therefore that corner.
Vec2 cornerOf(const SuperPattern::RectData& rect) {
    return Vec2(rect.vertices[4], rect.vertices[5]);
}

} // namespace

TEST(SuperPattern, GridStaggerAndMends) {
    SuperPattern pattern(static_cast<RenderLayer*>(nullptr));
    // A 64 x 32 area with 2 x 2 cells has cells of 32 x 16. The stagger of 40 moves the second
    // row: its first cell goes from 0 to 40, its second from 32 to 72, which wraps to 72 - 64 = 8.
    // The wipe angle -90 is stored as 270.
    pattern.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect(
                             "JW_Super_Pattern", patternGrid(2, 2, 1, {number(39, "1"), number(40, "40"), number(11, "-90")}))),
                         nullptr);
    // Must come before buildGrid, because the column and row counts are read from the parameters
    // here.
    pattern.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(pattern.wipeAngle(), 270.0f);
    pattern.buildGrid(Vec2(64, 32));
    ASSERT_EQ(pattern.rects().size(), 4u);
    EXPECT_EQ(cornerOf(pattern.rects()[0]), Vec2(0, 0));
    EXPECT_EQ(cornerOf(pattern.rects()[1]), Vec2(32, 0));
    EXPECT_EQ(cornerOf(pattern.rects()[2]), Vec2(40, 16));
    EXPECT_EQ(cornerOf(pattern.rects()[3]), Vec2(8, 16)); // pushed past the right edge, wrapped round
    const float* v = pattern.rects()[3].vertices;
    EXPECT_EQ(v[2 * 6 + 0], 8.0f + 32.0f); // third vertex: the opposite corner
    EXPECT_EQ(v[2 * 6 + 1], 32.0f);
    EXPECT_EQ(v[2 * 6 + 2], 1.0f);
    EXPECT_EQ(v[2 * 6 + 3], 1.0f);

    // Reversed orders visit the last cell first; missing columns, rows and
    // mirror mode become 1.
    SuperPattern reversed(static_cast<RenderLayer*>(nullptr));
    reversed.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect(
                              "JW_Super_Pattern", {number(1, "3"), number(2, "0"), number(43, "1"), number(44, "1")})),
                          nullptr);
    reversed.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(reversed.rows(), 1);
    EXPECT_EQ(reversed.mirrorMode(), 1);
    reversed.buildGrid(Vec2(30, 10));
    ASSERT_EQ(reversed.rects().size(), 3u);
    // Three columns over a width of 30 put the last cell at x = 20, and reversed order lists it
    // first.
    EXPECT_EQ(cornerOf(reversed.rects()[0]), Vec2(20, 0));

    // A copy takes the parameters but not the values worked out for a frame, so its column count
    // is 0 until it prepares one itself.
    SuperPattern copy(pattern);
    EXPECT_EQ(copy.columns(), 0);
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(copy.columns(), 2);
    EXPECT_EQ(copy.matchName(), "JW_Super_Pattern");
    // An empty source tells the caller that there is no such pattern. Shape 12 is unknown, and so
    // is 5 as the second argument.
    EXPECT_TRUE(SuperPattern::fragmentSource(12, 3, 1, true).empty());
    EXPECT_TRUE(SuperPattern::fragmentSource(1, 5, 1, true).empty());
}

class SuperPatternDraw : public EffectTest::WarpEffectFixture {};

TEST_F(SuperPatternDraw, FiguresFillTheirCells) {
    TestTexture input(64, 32, EffectTest::ramp(64, 32));
    RenderLayer* square = layer(64, 32);
    square->addEffect(patternWith(square, patternGrid(1, 1, 6, {})));
    const Image full = run(square, input.glTexture());
    // Shape 6 fills its cell. The outer two pixels are left out because the figure softens towards
    // the border.
    for (int y = 2; y < 30; ++y) {
        for (int x = 2; x < 62; ++x) {
            ASSERT_EQ(full.at(x, y), Rgba8(255, 0, 0, 255)) << x << "," << y;
        }
    }

    RenderLayer* circles = layer(64, 32);
    circles->addEffect(patternWith(circles, patternGrid(4, 2, 1, {})));
    const Image out = run(circles, input.glTexture());
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Position inside the 16-pixel cell, from 0 to 1, taken at the pixel's centre.
            const double ux = (x + 0.5 - (x / 16) * 16) / 16.0;
            const double uy = (y + 0.5 - (y / 16) * 16) / 16.0;
            // A circle of radius 0.5 that fades over its last 1/16, one pixel. At x = 0, y = 8 the
            // distance is about 0.47, half way through the fade, and the expected alpha is about
            // 121.
            const double expected = 255.0 * (1.0 - EffectTest::smoothstep(0.5 - 1.0 / 16, 0.5, std::hypot(ux - 0.5, uy - 0.5)));
            ASSERT_NEAR(out.at(x, y).a, expected, 2.0) << x << "," << y;
        }
    }
}

TEST_F(SuperPatternDraw, DissolveAndWipe) {
    TestTexture input(64, 16, EffectTest::ramp(64, 16));
    RenderLayer* gone = layer(64, 16);
    // Here parameter 10 is 2 and the amounts are 100, which must clear every cell.
    gone->addEffect(patternWith(gone, patternGrid(4, 1, 6, {number(10, "2"), number(12, "100"), number(33, "100")})));
    const Image none = run(gone, input.glTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p.a, 0);
    }
    // The wipe at 50 percent covers 32 of 64 pixels. Both a soft and a zero feather must leave the
    // left half empty and the inside of the right cells solid.
    for (const char* feather : {"2", "0"}) {
        RenderLayer* wipe = layer(64, 16);
        wipe->addEffect(patternWith(wipe, patternGrid(4, 1, 6,
                                               {number(10, "1"), number(11, "0"), number(12, "50"),
                                                number(13, feather), number(33, "100")})));
        const Image out = run(wipe, input.glTexture());
        // The squares soften within a pixel of their cell's border.
        for (int x = 0; x < 64; ++x) {
            if (x < 32) {
                ASSERT_EQ(out.at(x, 8).a, 0) << feather << " " << x;
            } else if (x % 16 >= 2 && x % 16 < 14) {
                ASSERT_EQ(out.at(x, 8).a, 255) << feather << " " << x;
            }
        }
    }
}

// No pattern for a shape copies with one warning; a shape change relinks
// once.
TEST_F(SuperPatternDraw, FallbackAndRelink) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(32, 16);
    TestTexture input(32, 16, pixels);
    RenderLayer* bad = layer(32, 16);
    // Capturing starts before the effect is loaded and drawn, so the text holds its warnings from
    // both frames.
    EffectTest::LogCapture log;
    bad->addEffect(patternWith(bad, patternGrid(2, 1, 12, {})));
    for (long long frame : {0LL, 1LL}) {
        const Image out = run(bad, input.glTexture(), frame);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(out.at(x, y), pixels[y * 32 + x]);
            }
        }
    }
    const std::string text = log.stop();
    EXPECT_NE(text.find("JW_Super_Pattern: no pattern for shape 12"), std::string::npos);
    // The first and the last match are at the same place, so the warning was logged once although
    // two frames were drawn.
    EXPECT_EQ(text.find("JW_Super_Pattern: no pattern"), text.rfind("JW_Super_Pattern: no pattern"));

    RenderLayer* l = layer(32, 16);
    // The list comes before the default shape and overrides it. Frame 0 uses shape 1, frames 1 and
    // 2 use shape 6, so the third frame must reuse the program of the second.
    l->addEffect(patternWith(l, patternGrid(2, 1, 1, {number(3, "[1, 6, 6]")})));
    size_t links = 0;
    for (long long frame = 0; frame < 3; ++frame) {
        Orvane::Test::ScopedGLRecording rec;
        run(l, input.glTexture(), frame);
        links += rec->count("glLinkProgram");
    }
    EXPECT_EQ(links, 2u);
}

// At ratio 50 the grid is drawn at half size; a clone outlives its
// original; an empty input draws nothing.
TEST_F(SuperPatternDraw, HalfSizeCloneAndEmptyInput) {
    manager(50);
    RenderLayer* half = layer(128, 64);
    SuperPattern* original = patternWith(half, patternGrid(4, 2, 1, {}));
    half->addEffect(new SuperPattern(*original));
    delete original;
    TestTexture small(64, 32, EffectTest::ramp(64, 32));
    const Image out = run(half, small.glTexture());
    ASSERT_EQ(out.width(), 64);
    // The 128 x 64 layer is drawn at 64 x 32, which gives 16-pixel cells again, so the circle
    // formula from the full-size test holds. A step of 3 does not divide 16, so the samples fall
    // on different places in each cell.
    for (int y = 0; y < 32; y += 3) {
        for (int x = 0; x < 64; x += 3) {
            const double ux = (x + 0.5 - (x / 16) * 16) / 16.0;
            const double uy = (y + 0.5 - (y / 16) * 16) / 16.0;
            const double expected = 255.0 * (1.0 - EffectTest::smoothstep(0.5 - 1.0 / 16, 0.5, std::hypot(ux - 0.5, uy - 0.5)));
            ASSERT_NEAR(out.at(x, y).a, expected, 2.0) << x << "," << y;
        }
    }
    const Image none = run(half, GLTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
}

// A picture layer that is not an audio-visual layer counts as missing: the
// cells show the transparent picture, and preloading asks it for nothing.
TEST_F(SuperPatternDraw, PictureLayerWithoutContentIsMissing) {
    RenderManager& comp = manager();
    auto* plain = new RenderLayer(&comp, 0, false);
    plain->loadFromJson(EffectTest::parseJson(R"({"uuid": "plain"})"), mConfig.get());
    // The layer runs from frame 0 for 300 frames, so it is active at the frame drawn. Its picture
    // is missing because of its kind, not its timing.
    plain->setLayerInPoint(TimeUnit(0LL, 30.0));
    plain->setLayerDuration(TimeUnit(300LL, 30.0));
    comp.addLayer(plain, false, kLayerGroupContent);

    TestTexture input(32, 16, EffectTest::ramp(32, 16));
    RenderLayer* l = layer(32, 16);
    // Shape 11 shows a picture, and parameter 5 names its layer by uuid.
    auto* pattern = patternWith(l, patternGrid(2, 1, 11, {param(5, 9, "\"plain\"")}));
    l->addEffect(pattern);
    const Image out = run(l, input.glTexture());
    for (const Rgba8& p : out.glRows()) {
        ASSERT_EQ(p.a, 0);
    }
    RenderEffect::SourceTimes times;
    // Source times are gathered for the layers a pattern needs. This one can supply none, so the
    // list must stay empty.
    pattern->generateSourceTime(TimeUnit(0LL, 30.0), times);
    EXPECT_TRUE(times.empty());
}
