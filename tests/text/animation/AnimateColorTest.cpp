/*
 * Checks how the fill and stroke animators turn a base colour into an animated one. An animator is
 * built from JSON, moved to a frame with prepareForFrame or prepareForFloatFrame, and then
 * readValue blends the base toward the target by a weight. Changes of hue, saturation and
 * brightness go through HSV, with hue in degrees and the other two in percent. Reading also
 * settles the change mark, so the order of prepare, changed and read matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "text/animation/AnimateFillColor.h"
#include "text/animation/AnimateStrokeColor.h"
#include "support/LogCapture.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;

namespace {

struct Rgba {
    float r, g, b, a;
};

void expectColor(const Color& c, Rgba e, const std::string& what) {
    const float tol = 1e-5f;
    EXPECT_NEAR(c.r(), e.r, tol) << what;
    EXPECT_NEAR(c.g(), e.g, tol) << what;
    EXPECT_NEAR(c.b(), e.b, tol) << what;
    EXPECT_NEAR(c.a(), e.a, tol) << what;
}

// A track that is absent or has no usable entry leaves the base as it is, so each row shows the
// effect of the tracks it names.
TEST(AnimateColorTest, ReadValueOnABase) {
    struct Case {
        const char* what;
        const char* json;
        Rgba base;
        float weight;
        Rgba expected;
    };
    // Some rows traced: red at half weight on white takes green and blue from 1 to 0.5. Hue -30 on
    // red lands on 330 degrees, which is (1, 0, 0.5). The grey has value 50 percent, and
    // saturation 100 with hue 120 turns it into (0, 0.5, 0). Brightness 200 stops at 100 percent.
    // "#F" reads as the number 15, which lands in the blue byte.
    const Case cases[] = {
        {"target red, half", R"({"color":{"value":["#FF0000"]}})", {1, 1, 1, 1}, 0.5f, {1, 0.5f, 0.5f, 1}},
        {"target green", R"({"color":{"value":["#00ff00"]}})", {0, 0, 0, 1}, 1, {0, 1, 0, 1}},
        {"opacity 0", R"({"opacity":{"value":[0]}})", {0.2f, 0.4f, 0.6f, 1}, 1, {0.2f, 0.4f, 0.6f, 0}},
        {"hue 120 on red", R"({"hue":{"value":[120]}})", {1, 0, 0, 1}, 1, {0, 1, 0, 1}},
        {"hue -30 on red", R"({"hue":{"value":[-30]}})", {1, 0, 0, 1}, 1, {1, 0, 0.5f, 1}},
        {"grey, hue and saturation", R"({"hue":{"value":[120]},"saturation":{"value":[100]}})",
         {0.5f, 0.5f, 0.5f, 1}, 1, {0, 0.5f, 0, 1}},
        {"brightness clamps", R"({"brightness":{"value":[200]}})", {0.5f, 0, 0, 1}, 1, {1, 0, 0, 1}},
        {"without hash", R"({"color":{"value":["FF0000"]}})", {0, 0, 1, 1}, 1, {0, 0, 1, 1}},
        {"bad digits", R"({"color":{"value":["#12345G", "#", "#123456789"]}})", {0, 0, 1, 1}, 1, {0, 0, 1, 1}},
        {"short hex", R"({"color":{"value":["#F"]}})", {1, 1, 1, 1}, 1, {0, 0, 15.0f / 255.0f, 1}},
        {"weight 0", R"({"color":{"value":["#FF0000"]},"opacity":{"value":[0]}})", {0, 0, 1, 1}, 0, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const auto json = parseJson(c.json);
        AnimateFillColor fill(*json);
        expectColor(fill.readValue(Color(c.base.r, c.base.g, c.base.b, c.base.a), c.weight), c.expected, c.what);
        // The read above has taken in the state from construction, so no change is pending.
        EXPECT_FALSE(fill.changed());
    }
}

// Saturation falls to 0, which leaves each channel at the HSV value, the largest of the base
// channels: 0.8.
TEST(AnimateColorTest, SaturationDownGivesGreyOfTheSameValue) {
    const auto json = parseJson(R"({"saturation":{"value":[-100]}})");
    AnimateStrokeColor stroke(*json);
    EXPECT_EQ(stroke.type(), BaseAnimation::StrokeColor);
    const Color c = stroke.readValue(Color(0.2f, 0.8f, 0.4f, 1.0f), 1.0f);
    // Value 80 percent, as a whole percent.
    const float grey = 80.0f * 2.55f / 255.0f;
    expectColor(c, {grey, grey, grey, 1}, "grey");
}

TEST(AnimateColorTest, HueIsReducedKeepingItsSign) {
    // 400 acts as 40 and -400 as -40 on red (hue 0).
    const auto plus = parseJson(R"({"hue":{"value":[400]}})");
    const auto minus = parseJson(R"({"hue":{"value":[-400]}})");
    AnimateFillColor a(*plus);
    AnimateFillColor b(*minus);
    const Vec3 ha = AnimateColor::RGB2HSV(1, 0, 0);
    // Red has hue 0, so the hue of each result is the shift itself; -40 appears on the wheel as
    // 320.
    EXPECT_EQ(ha.x, 0.0f);
    const Color ca = a.readValue(Color(1, 0, 0, 1), 1.0f);
    const Color cb = b.readValue(Color(1, 0, 0, 1), 1.0f);
    EXPECT_NEAR(AnimateColor::RGB2HSV(ca.r(), ca.g(), ca.b()).x, 40.0f, 0.5f);
    EXPECT_NEAR(AnimateColor::RGB2HSV(cb.r(), cb.g(), cb.b()).x, 320.0f, 0.5f);
}

TEST(AnimateColorTest, HsvRoundTripOfTheSixSectors) {
    // Steps of 30 hit the start and the middle of each 60 degree sector. 360 is left out because
    // it would come back as 0. Full saturation and value keep the hue defined, which it is not for
    // grey.
    for (int h = 0; h < 360; h += 30) {
        const Vec3 rgb = AnimateColor::HSVtoRGB(h, 100, 100);
        const Vec3 hsv = AnimateColor::RGB2HSV(rgb.x, rgb.y, rgb.z);
        EXPECT_NEAR(hsv.x, static_cast<float>(h), 1e-3f) << h;
        EXPECT_NEAR(hsv.y, 100.0f, 1e-3f) << h;
        EXPECT_NEAR(hsv.z, 100.0f, 1e-3f) << h;
    }
}

TEST(AnimateColorTest, PackedColoursBlendByteByByte) {
    const auto json = parseJson(R"({"color":{"value":["#000000","#FF0080"]},"opacity":{"value":[100,0]}})");
    AnimateFillColor fill(*json);
    EXPECT_TRUE(fill.animated());
    // Settles the change mark from construction, so that the one checked next comes from the move
    // to frame 0.5.
    fill.readValue(Color(), 1);
    fill.prepareForFloatFrame(0.5);
    EXPECT_TRUE(fill.changed());
    // 255 × 0.5 and 128 × 0.5 truncated: 127 and 64.
    expectColor(fill.readValue(Color(0, 0, 0, 1), 1.0f), {127.0f / 255.0f, 0, 64.0f / 255.0f, 0.5f}, "half");
    fill.prepareForFrame(1);
    expectColor(fill.readValue(Color(0, 0, 0, 1), 1.0f), {1, 0, 128.0f / 255.0f, 0}, "end");
    // Frame 5 lies past the last entry, at frame 1, and holds its value. Nothing differs from the
    // read before, so no change is reported.
    fill.prepareForFrame(5);
    EXPECT_FALSE(fill.changed());
}

} // namespace

// The colour is a member ("color" and the others), never the object's own
// {"index", "value"}: that form changes nothing and each member it holds is
// named as skipped, for the fill and the stroke.
TEST(AnimateColorTest, MembersItDoesNotTakeAreNamed) {
    const auto json = parseJson(R"({"index":0,"value":["#FF0000"]})");
    // Capture has to begin before the animators are built, because the skipped members are logged
    // while the JSON is read.
    Orvane::Test::LogCapture log;
    AnimateFillColor fill(*json);
    AnimateStrokeColor stroke(*json);
    const std::string text = log.stop();
    const Color base(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(fill.readValue(base, 1.0f), base);
    // Two owners times two keys: four separate lines are expected, each naming the animator and
    // the member.
    for (const char* owner : {"text_fill", "text_stroke"}) {
        for (const char* key : {"index", "value"}) {
            const std::string line = std::string("Text animator: \"") + owner + "\" member \"" + key +
                                     "\" skipped (it takes \"color\", \"opacity\", \"hue\", \"saturation\" and "
                                     "\"brightness\", each {\"index\", \"value\"})";
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        }
    }
    Orvane::Test::LogCapture quiet;
    // The parsed JSON is a temporary that is gone after this statement, yet the colour is read
    // below: the animator keeps its own copy of the entries.
    AnimateFillColor good(*parseJson(R"({"color":{"index":0,"value":["#FF0000"]}})"));
    EXPECT_EQ(quiet.stop().find("Text animator"), std::string::npos);
    EXPECT_EQ(good.readValue(base, 1.0f), Color(1.0f, 0.0f, 0.0f, 1.0f));
}
