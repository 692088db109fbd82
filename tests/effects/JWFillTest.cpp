/*
 * Tests the JWFill effect, first by reading its prepared values without a layer and then by
 * drawing solid, linear, radial and sweep fills over small textures. The helpers build the JSON
 * parameters, fillWith loads them into a new effect, and each drawing test adds that effect to a
 * layer and runs the chain. Expected pixels come from blend and gradient formulas worked out in
 * the tests, not from a CPU port. The last test covers what lies around the shader: relinking, the
 * fallback copy, flipped input, cloning and drawing without input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/JWFill.h"
#include "effects/PatternPortUtil.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using EffectTest::param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// As with any raw new, the caller must pass the result on to a layer or delete it.
JWFill* fillWith(RenderLayer* layer, const std::vector<std::string>& params) {
    auto* fill = new JWFill(layer);
    fill->loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Fill", params)), nullptr);
    return fill;
}

// Takes JSON text, so a list such as "[50, 100, 150]" can give one value per frame.
std::string number(int index, const std::string& value) {
    return param(index, 5, value, EffectTest::valueCount(value));
}

std::string point(int index, float x, float y) {
    return param(index, 3, "[" + std::to_string(x) + ", " + std::to_string(y) + "]");
}

std::string colour(int index, const std::string& rgba) {
    return param(index, 6, rgba);
}

// Stop i: colour, opacity 100 %, position in percent.
std::vector<std::string> stop(int i, const std::string& rgba, float position) {
    // Stops lie five indices apart: stop 0 uses 13 to 15, stop 1 uses 18 to 20.
    return {colour(13 + 5 * i, rgba), number(14 + 5 * i, "100"), number(15 + 5 * i, std::to_string(position))};
}

// The type is the menu value counted from 1: 2 linear, 3 radial, 4 sweep. Callers append the
// points for their type.
std::vector<std::string> blackToWhite(int type) {
    std::vector<std::string> params = {number(1, std::to_string(type)), number(10, "1"), number(11, "1")};
    for (const auto& p : stop(0, "[0, 0, 0, 1]", 0)) {
        params.push_back(p);
    }
    for (const auto& p : stop(1, "[1, 1, 1, 1]", 100)) {
        params.push_back(p);
    }
    return params;
}

} // namespace

TEST(JWFill, PointsAndStopsByFrame) {
    JWFill radial(static_cast<RenderLayer*>(nullptr));
    // Radius 40 about (30, 20), with the focal point 50, 100 and 150 percent of the radius away on
    // frames 0 to 2. On frame 0 that is 20 pixels up from y 20, which gives 0.
    radial.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect(
                            "JW_Fill", {number(1, "3"), number(5, "40"), point(6, 30, 20), number(7, "90"),
                                        number(8, "[50, 100, 150]"), number(11, "0")})),
                        nullptr);
    radial.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(radial.fillType(), 2);
    EXPECT_EQ(radial.blendMode(), -1); // absent: reads 0
    EXPECT_NEAR(radial.pointA().x, 30.0f, 1e-4);
    EXPECT_NEAR(radial.pointA().y, 0.0f, 1e-4); // 90 degrees turns the focal point up
    // The distances would be 40 and 60 pixels; both are held to 39, so y is -19 on either frame.
    for (long long frame : {1LL, 2LL}) {
        radial.prepareForFrame(TimeUnit(frame, 30.0));
        EXPECT_NEAR(radial.pointA().y, 20.0f - 39.0f, 1e-4) << frame; // held one pixel inside the circle
    }

    // Two stops at one position: the later colour, one stop; more than 11
    // stops are not read.
    std::vector<std::string> params = {number(1, "2"), number(11, "40")};
    for (const auto& p : stop(0, "[1, 0, 0, 1]", 30)) {
        params.push_back(p);
    }
    for (const auto& p : stop(1, "[0, 1, 0, 1]", 30)) {
        params.push_back(p);
    }
    JWFill linear(static_cast<RenderLayer*>(nullptr));
    linear.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Fill", params)), nullptr);
    linear.prepareForFrame(TimeUnit(0LL, 30.0));
    std::vector<Color> colours;
    std::vector<float> positions;
    linear.sortedStops(colours, positions);
    // The unset stops share position 0 and collapse into one entry, as the red and green ones do
    // at 0.3, where green wins.
    ASSERT_EQ(positions.size(), 2u); // absent stops read position 0
    EXPECT_EQ(positions[1], 0.3f);
    EXPECT_EQ(colours[1], Color(0, 1, 0, 1));

    JWFill copy(linear);
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    // The vectors still hold the two entries from before, so a size of 2 also shows that
    // sortedStops replaces their contents instead of appending.
    copy.sortedStops(colours, positions);
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(copy.matchName(), "JW_Fill");
    // Both indices count from 0, with four types and six blend modes, so 4 and 6 are the first
    // values past the end.
    EXPECT_TRUE(JWFill::fragmentSource(4, 0).empty());
    EXPECT_TRUE(JWFill::fragmentSource(0, 6).empty());
}

// The drawing tests need a suite name of their own, because gtest does not let TEST and TEST_F
// share one.
class JWFillDraw : public EffectTest::WarpEffectFixture {};

TEST_F(JWFillDraw, SolidBlendModes) {
    TestTexture base(16, 8, Rgba8(51, 128, 204, 255)); // (0.2, 0.5, 0.8, 1)
    // Worked from fill (0.6, 0.4, 0.2) over the base. In red, mode 2 multiplies to 0.12, mode 3
    // adds to 0.8 and mode 4 gives 1 - 0.4 * 0.8 = 0.68. Mode 5 doubles the product for a dark
    // base, 2 * 0.2 * 0.6 = 0.24, and works on the inverses for a light one, as in blue: 1 - 2 *
    // 0.2 * 0.8 = 0.68. Modes 1 and 6 show the fill itself.
    const struct {
        int mode;
        double r, g, b;
    } cases[] = {{1, 0.6, 0.4, 0.2},   {2, 0.12, 0.2, 0.16}, {3, 0.8, 0.9, 1.0},
                 {4, 0.68, 0.7, 0.84}, {5, 0.24, 0.4, 0.68}, {6, 0.6, 0.4, 0.2}};
    for (const auto& c : cases) {
        RenderLayer* l = layer(16, 8);
        l->addEffect(fillWith(l, {number(1, "1"), colour(2, "[0.6, 0.4, 0.2, 1]"),
                                  number(10, std::to_string(c.mode))}));
        const Image out = run(l, base.glTexture());
        const Rgba8 p = out.at(5, 3);
        EXPECT_NEAR(p.r, c.r * 255, 2.0) << c.mode;
        EXPECT_NEAR(p.g, c.g * 255, 2.0) << c.mode;
        EXPECT_NEAR(p.b, c.b * 255, 2.0) << c.mode;
        EXPECT_EQ(p.a, 255) << c.mode;
    }
    // An opaque fill over a clear input must stay clear: the input's alpha decides where the fill
    // shows.
    TestTexture clear(16, 8, Rgba8(0, 0, 0, 0));
    RenderLayer* l = layer(16, 8);
    l->addEffect(fillWith(l, {number(1, "1"), colour(2, "[0.6, 0.4, 0.2, 1]"), number(10, "1")}));
    const Image out = run(l, clear.glTexture());
    for (const Rgba8& p : out.glRows()) {
        ASSERT_EQ(p.a, 0);
    }
}

TEST_F(JWFillDraw, LinearAndSweepGradients) {
    TestTexture white(64, 16, Rgba8(255, 255, 255, 255));
    std::vector<std::string> params = blackToWhite(2);
    params.push_back(point(3, 0, 8));
    params.push_back(point(4, 63, 8));
    RenderLayer* l = layer(64, 16);
    l->addEffect(fillWith(l, params));
    const Image out = run(l, white.glTexture());
    for (int x = 0; x < 64; ++x) {
        // The gradient runs from x 0 to 63 and is sampled at pixel centres, then eased by
        // smoothstep. Pixel 31 lies at 31.5 / 63 = 0.5 and gives 127.5.
        const double expected = 255.0 * EffectTest::smoothstep(0, 1, (x + 0.5) / 63.0);
        EXPECT_NEAR(out.at(x, 4).r, expected, 2.0) << x;
        // Both points have the same y, so rows must not differ.
        EXPECT_EQ(out.at(x, 12).r, out.at(x, 4).r) << x;
    }
    EXPECT_NEAR(out.at(31, 8).r, 127.5, 2.0);
    EXPECT_NEAR(out.at(50, 8).r, 228.9, 2.0);

    // Sweep about (32, 8): 0 along +x, a quarter turn straight down.
    std::vector<std::string> sweep = blackToWhite(4);
    sweep.push_back(point(9, 32, 8));
    RenderLayer* s = layer(64, 16);
    s->addEffect(fillWith(s, sweep));
    const Image turned = run(s, white.glTexture());
    auto expected = [](int x, int y) {
        // atan2 is negative above the centre; subtracting the floor wraps it into 0 to 1, so
        // straight up becomes 0.75 instead of -0.25.
        double k = std::atan2(y + 0.5 - 8.0, x + 0.5 - 32.0) / (2 * M_PI);
        return 255.0 * EffectTest::smoothstep(0, 1, k - std::floor(k));
    };
    for (int y = 0; y < 16; y += 3) {
        for (int x = 0; x < 64; x += 5) {
            EXPECT_NEAR(turned.at(x, y).r, expected(x, y), 3.0) << x << "," << y;
        }
    }
    // The pixel's centre is half a pixel right of the axis, at about 0.239 of a turn instead of
    // 0.25, hence the wide tolerance.
    EXPECT_NEAR(turned.at(32, 15).r, 255.0 * EffectTest::smoothstep(0, 1, 0.25), 8.0); // straight down
}

// The focal point at the centre: t is the distance over the radius.
TEST_F(JWFillDraw, RadialGradientAndRatio) {
    // Set before the first layer, since the manager keeps the ratio it was created with.
    manager(50);
    TestTexture white(32, 32, Rgba8(255, 255, 255, 255));
    std::vector<std::string> params = blackToWhite(3);
    params.push_back(number(5, "40"));
    params.push_back(point(6, 32, 32));
    RenderLayer* l = layer(64, 64);
    l->addEffect(fillWith(l, params));
    const Image out = run(l, white.glTexture());
    ASSERT_EQ(out.width(), 32);
    for (int y = 0; y < 32; y += 3) {
        for (int x = 0; x < 32; x += 3) {
            // Radius 40 and centre (32, 32) become 20 and (16, 16) in render pixels. Corners lie
            // farther out than that and hold the last colour.
            const double t = std::min(1.0, std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0) / 20.0);
            EXPECT_NEAR(out.at(x, y).r, 255.0 * EffectTest::smoothstep(0, 1, t), 2.0) << x << "," << y;
        }
    }
}

// Blend 1 to 2 relinks once; no fill for a type copies with one warning; a
// flipped input, a clone and no input.
TEST_F(JWFillDraw, RelinkFallbackFlipCloneAndEmptyInput) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(32, 16);
    TestTexture input(32, 16, pixels);
    RenderLayer* l = layer(32, 16);
    l->addEffect(fillWith(l, {number(1, "1"), colour(2, "[0.6, 0.4, 0.2, 1]"), number(10, "[1, 2, 2]")}));
    // Frame 0 runs unrecorded, so the first link of the program is not counted.
    run(l, input.glTexture(), 0);
    for (long long frame : {1LL, 2LL}) {
        // A new recording for each frame keeps the counts apart: the mode changes on frame 1 and
        // stays the same on frame 2.
        Orvane::Test::ScopedGLRecording rec;
        run(l, input.glTexture(), frame);
        EXPECT_EQ(rec->count("glLinkProgram"), frame == 1 ? 1u : 0u) << frame;
    }

    EffectTest::LogCapture log;
    RenderLayer* bad = layer(32, 16);
    bad->addEffect(fillWith(bad, {number(1, "7"), number(10, "1")}));
    for (long long frame : {0LL, 1LL}) {
        const Image out = run(bad, input.glTexture(), frame);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(out.at(x, y), pixels[y * 32 + x]);
            }
        }
    }
    const std::string text = log.stop();
    // First and last match coincide when the warning appears once, but also when it is missing,
    // which the next check rules out.
    EXPECT_EQ(text.find("JW_Fill: no fill"), text.rfind("JW_Fill: no fill"));
    EXPECT_NE(text.find("JW_Fill: no fill"), std::string::npos);

    Image outputs[2];
    for (bool flipped : {false, true}) {
        std::vector<std::string> params = blackToWhite(2);
        // The gradient is slanted so that a vertical mix-up changes the picture; a horizontal one
        // would hide it.
        params.push_back(point(3, 2, 1));
        params.push_back(point(4, 30, 14));
        RenderLayer* f = layer(32, 16);
        JWFill* original = fillWith(f, params);
        // The original is deleted before the draw, so the copy must not depend on anything it
        // owned.
        f->addEffect(new JWFill(*original));
        delete original;
        TestTexture picture(32, 16, pixels, flipped);
        outputs[flipped] = run(f, picture.glTexture());
    }
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);
    // Compares the ends with the known start and end points, as two outputs that are wrong in the
    // same way would still agree with each other.
    EXPECT_LT(outputs[0].at(3, 1).r, 10);
    EXPECT_GT(outputs[0].at(29, 14).r, 245);

    // A default GLTexture stands for no input; the layer has drawn before, so old pixels must not
    // remain in its output.
    const Image none = run(l, GLTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
}
