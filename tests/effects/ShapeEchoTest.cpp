/*
 * Checks the shape echo effect in two ways: its parameter reading without a layer, and its drawn
 * pixels against values worked out on the CPU. The helpers build parameter lists as text, echoWith
 * parses them into an effect, and the drawing tests add that effect to a layer, run it on a test
 * texture and read the image back. Expected pixels come from the geometry of the circle, from
 * sampling the source picture, or from a second draw that must look the same.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/GeneratedEffectTestUtil.h"
#include "effects/ShapeEcho.h"
#include "effects/PatternPortUtil.h"
#include "effects/WarpEffectFixture.h"
#include "support/gl/RecordingGLSuite.h"

using namespace Orvane::Core;
using EffectTest::CpuPicture;
using EffectTest::param;
using Orvane::Test::Image;
using Orvane::Test::Rgba8;
using Orvane::Test::TestTexture;

namespace {

// The value count travels with the text, so "[3.9, 2]" is read as one value per frame and "20" as
// a constant.
std::string echoNumber(int index, const std::string& value) {
    return param(index, 5, value, EffectTest::valueCount(value));
}

// One circle of radius 20 at (32, 32), outside, hidden base, a stroke of
// opacity 0; `more` adds or overrides parameters (the first of an index
// counts).
std::vector<std::string> circle(std::vector<std::string> params) {
    std::vector<std::string> defaults = {echoNumber(1, "1"),  echoNumber(2, "20"), param(4, 3, "[32, 32]"), echoNumber(6, "1"),
                                       echoNumber(7, "1"),  echoNumber(9, "0"),  echoNumber(15, "0"),         echoNumber(18, "1")};
    // The defaults must go behind the caller's entries to be overridden: with echoNumber(18, "2")
    // in front, the default "1" for index 18 is ignored.
    params.insert(params.end(), defaults.begin(), defaults.end());
    return params;
}

// Returns a raw pointer that the caller must place: the tests hand it to addEffect or, for the
// original of a clone, delete it themselves.
ShapeEcho* echoWith(RenderLayer* layer, const std::vector<std::string>& params) {
    auto* echo = new ShapeEcho(layer);
    echo->loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect("JW_Shape_Echo", params)), nullptr);
    return echo;
}

} // namespace

// The getters report what the last prepareForFrame read, so each frame is prepared before it is
// checked.
TEST(ShapeEcho, ParametersAndGuards) {
    ShapeEcho echo(static_cast<RenderLayer*>(nullptr));
    echo.loadFromJson(EffectTest::parseJson(EffectTest::paramsEffect(
                          "JW_Shape_Echo", {echoNumber(1, "[3.9, 2]"), echoNumber(18, "[25, -3]")})),
                      nullptr);
    echo.prepareForFrame(TimeUnit(0LL, 30.0));
    // The fraction is cut off, not rounded: 3.9 gives 3.
    EXPECT_EQ(echo.shapeType(), 3);
    EXPECT_EQ(echo.instances(), 20); // held to the shader's table
    echo.prepareForFrame(TimeUnit(1LL, 30.0));
    EXPECT_EQ(echo.shapeType(), 2);
    // A negative count is held at 0, here from -3.
    EXPECT_EQ(echo.instances(), 0);
    ShapeEcho copy(echo);
    // A copy takes over the parameters but not the values read for a frame: it reports 0 until it
    // prepares a frame itself, although the original stands at 2.
    EXPECT_EQ(copy.shapeType(), 0);
    copy.prepareForFrame(TimeUnit(0LL, 30.0));
    EXPECT_EQ(copy.shapeType(), 3);
    EXPECT_EQ(copy.matchName(), "JW_Shape_Echo");

    ShapeEcho defaults(static_cast<RenderLayer*>(nullptr));
    // Data that is not a list of parameters leaves the built-in values, shape 1 and 5 echoes.
    defaults.loadFromJson(EffectTest::parseJson(R"({"data": 5})"), nullptr);
    defaults.prepareForFrame(TimeUnit());
    EXPECT_EQ(defaults.shapeType(), 1);
    EXPECT_EQ(defaults.instances(), 5);
    // Shapes 1 to 9 have shader code; an empty text marks a number without any, as for 10.
    for (int type = 1; type <= 9; ++type) {
        EXPECT_FALSE(ShapeEcho::shapeFunc(type).empty()) << type;
    }
    EXPECT_TRUE(ShapeEcho::shapeFunc(10).empty());
}

class ShapeEchoDraw : public EffectTest::WarpEffectFixture {};

TEST_F(ShapeEchoDraw, CircleEdgeAndScaledEcho) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(64, 64);
    const CpuPicture picture(64, 64, pixels);
    Image outputs[2];
    // The flag also picks the slot: outputs[0] is the upright input, outputs[1] the one stored
    // upside down. Both must look the same to within one step.
    for (bool flipped : {false, true}) {
        TestTexture input(64, 64, pixels, flipped);
        RenderLayer* l = layer(64, 64);
        l->addEffect(echoWith(l, circle({})));
        outputs[flipped] = run(l, input.glTexture());
    }
    EXPECT_LE(EffectTest::maxDifference(outputs[0], outputs[1]), 1);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Distance of the pixel centre from the edge, negative inside. Alpha climbs from 0 to
            // 255 over the first pixel outside: at (52, 32) d is about 0.51, which gives about
            // 130, while the centre stays at 0.
            const double d = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0) - 20.0;
            ASSERT_NEAR(outputs[0].at(x, y).a, 255.0 * EffectTest::smoothstep(0, 1, d), 2.0) << x << "," << y;
        }
    }

    // Echo 1 at half size about the centre shows the picture at 2p - C where
    // the full-size echo leaves its inside open.
    TestTexture input(64, 64, pixels);
    RenderLayer* l = layer(64, 64);
    l->addEffect(echoWith(l, circle({echoNumber(18, "2"), echoNumber(23, "50"), echoNumber(24, "50")})));
    const Image out = run(l, input.glTexture());
    int checked = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const double r = std::hypot(px - 32.0, py - 32.0);
            // Keeps to a ring where the expected colour is certain. The half-size circle ends at
            // radius 10, so 11 clears its soft edge; at 15 the sampled point 2p - C lies 30 from
            // the centre, still inside the 64 pixel picture.
            if (r < 11.0 || r > 15.0) {
                continue;
            }
            const EffectTest::Rgbaf e = picture.bilinear(2 * px - 32.0, 2 * py - 32.0);
            const Rgba8 p = out.at(x, y);
            ASSERT_NEAR(p.r, e.r * 255, 2.0) << x << "," << y;
            ASSERT_NEAR(p.g, e.g * 255, 2.0) << x << "," << y;
            ASSERT_EQ(p.a, 255) << x << "," << y;
            ++checked;
        }
    }
    // Guards against a ring test that skips everything; the ring covers roughly 330 pixels.
    EXPECT_GT(checked, 100);
}

// Opacity steps of 25 % leave echoes 4 and later invisible; echoes beyond
// 20 are not drawn; an echo scaled to nothing is left out.
TEST_F(ShapeEchoDraw, OpacityStepsAndInstanceLimits) {
    TestTexture input(48, 48, EffectTest::ramp(48, 48));
    // Draws on a fresh layer each time, so two results differ only through the count and the scale
    // step passed in.
    auto draw = [&](const std::string& instances, const std::string& scaleStep) {
        RenderLayer* l = layer(48, 48);
        l->addEffect(echoWith(l, {echoNumber(1, "2"), echoNumber(2, "14"), echoNumber(3, "6"), param(4, 3, "[20, 26]"),
                                  echoNumber(7, "1"), echoNumber(18, instances), echoNumber(21, "2"), echoNumber(22, "-1"),
                                  echoNumber(23, scaleStep), echoNumber(24, scaleStep), echoNumber(25, "9"),
                                  echoNumber(26, "25")}));
        return run(l, input.glTexture());
    };
    // Echoes 0 to 3 have opacities of 100, 75, 50 and 25 %, and echo 4 reaches 0, so a fifth
    // instance changes nothing.
    EXPECT_EQ(EffectTest::maxDifference(draw("5", "10"), draw("4", "10")), 0);
    EXPECT_EQ(EffectTest::maxDifference(draw("25", "3"), draw("20", "3")), 0);
    // At a step of 50 % echo 2 has scale 0.
    EXPECT_EQ(EffectTest::maxDifference(draw("3", "50"), draw("2", "50")), 0);
}

// A shape change relinks once; an unknown shape copies with one warning; a
// clone outlives its original; an empty input draws nothing; at ratio 50
// the circle is half as large.
TEST_F(ShapeEchoDraw, RelinkFallbackCloneEmptyInputAndRatio) {
    const std::vector<Rgba8> pixels = EffectTest::ramp(32, 32);
    TestTexture input(32, 32, pixels);
    RenderLayer* l = layer(32, 32);
    l->addEffect(echoWith(l, {echoNumber(1, "[1, 2, 2]")}));
    size_t links = 0;
    for (long long frame = 0; frame < 3; ++frame) {
        // The recording lives for one pass of the loop, so the links of each frame are counted
        // separately and added up.
        Orvane::Test::ScopedGLRecording rec;
        run(l, input.glTexture(), frame);
        links += rec->count("glLinkProgram");
    }
    // One link for shape 1 at frame 0 and one for shape 2 at frame 1; frame 2 keeps shape 2 and
    // links nothing.
    EXPECT_EQ(links, 2u);

    EffectTest::LogCapture log;
    RenderLayer* bad = layer(32, 32);
    auto* original = echoWith(bad, {echoNumber(1, "12")});
    bad->addEffect(new ShapeEcho(*original));
    // Deleted before the first draw, so the clone cannot lean on anything the original owned.
    delete original;
    for (long long frame : {0LL, 1LL}) {
        const Image out = run(bad, input.glTexture(), frame);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                ASSERT_EQ(out.at(x, y), pixels[y * 32 + x]);
            }
        }
    }
    const std::string text = log.stop();
    EXPECT_NE(text.find("JW_Shape_Echo: no shape 12"), std::string::npos);
    // First and last match being the same place means one warning for two drawn frames. The check
    // above is needed too, since two failed searches would also compare equal.
    EXPECT_EQ(text.find("JW_Shape_Echo: no shape"), text.rfind("JW_Shape_Echo: no shape"));

    const Image none = run(l, GLTexture());
    for (const Rgba8& p : none.glRows()) {
        ASSERT_EQ(p, Rgba8(0, 0, 0, 0));
    }
}

TEST_F(ShapeEchoDraw, HalfSizeAtRatio50) {
    manager(50);
    TestTexture input(32, 32, EffectTest::ramp(32, 32));
    RenderLayer* l = layer(64, 64);
    l->addEffect(echoWith(l, circle({})));
    const Image out = run(l, input.glTexture());
    ASSERT_EQ(out.width(), 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Centre and radius are halved with the picture, from 32 and 20 to 16 and 10, but the
            // soft edge stays one output pixel wide.
            const double d = std::hypot(x + 0.5 - 16.0, y + 0.5 - 16.0) - 10.0;
            ASSERT_NEAR(out.at(x, y).a, 255.0 * EffectTest::smoothstep(0, 1, d), 2.0) << x << "," << y;
        }
    }
}
