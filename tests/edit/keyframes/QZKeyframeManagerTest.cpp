/*
 * Checks keyframe tracks through the manager's public calls: interpolation between keys, editing,
 * clearing, copying and the JSON form. Expected easing values come from a separate set of formulas
 * below, so the manager's curves are compared with something other than themselves. Each test
 * starts with empty managers, adds or loads keys at millisecond times and then reads values back.
 * The easing of a segment belongs to the key at its start, so the easing given to the last key has
 * no effect until a later key follows it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <rapidjson/document.h>

#include "edit/keyframes/QZKeyframeManagerImpl.h"
#include "support/LogCapture.h"

using namespace QZEdit;

namespace {

// The standard easing curves, written out independently in single precision.
float bounceHelper(float t, float c, float a) {
    // The end returns c itself, so rounding in the last arc cannot shift it.
    if (t == 1.0f) {
        return c;
    }
    if (t < 4.0f / 11.0f) {
        return c * (7.5625f * t * t);
    }
    // Later arcs move t to the arc's middle and measure the drop below c, scaled by a. At t = 6/11
    // with c = 1 and a = 1.70158 the drop is 0.25 * a, giving about 0.575. At the arc's ends the
    // bracket is 0, so neighbouring arcs meet at c whatever a is.
    if (t < 8.0f / 11.0f) {
        t -= 6.0f / 11.0f;
        return -a * (1.0f - (7.5625f * t * t + 0.75f)) + c;
    }
    if (t < 10.0f / 11.0f) {
        t -= 9.0f / 11.0f;
        return -a * (1.0f - (7.5625f * t * t + 0.9375f)) + c;
    }
    t -= 21.0f / 22.0f;
    return -a * (1.0f - (7.5625f * t * t + 0.984375f)) + c;
}

// Case numbers must equal the numeric values of the interpolator enum, because the easing test
// casts its loop counter to that type. x is the progress through the segment, 0 to 1.
float expectedEasing(int type, float x) {
    const float h = 1.57079625f;
    const float p = 3.14159274f;
    const float a = 1.70158f;
    // The sine term pulls the curve below zero before it rises: back(0.5) is 0.125 - 0.5 = -0.375,
    // so results may leave the range 0 to 1.
    auto back = [p](float f) { return f * f * f - f * std::sin(f * p); };
    float f = 0.0f;
    switch (type) {
    case 0: return x < 1.0f ? 0.0f : 1.0f;
    case 1: return x;
    case 2: return x * x;
    case 3: return -(x * (x - 2.0f));
    case 4: return x < 0.5 ? 2.0f * x * x : -2.0f * x * x + 4.0f * x - 1.0f;
    case 5: return x * x * x;
    case 6: f = x - 1.0f; return f * f * f + 1.0f;
    case 7: if (x < 0.5f) return 4.0f * x * x * x; f = 2.0f * x - 2.0f; return 0.5f * f * f * f + 1.0f;
    case 8: return x * x * x * x;
    // With f = x - 1 this equals 1 - f^4; the factor (1 - x) is -f and supplies the sign.
    case 9: f = x - 1.0f; return f * f * f * (1.0f - x) + 1.0f;
    case 10: if (x < 0.5f) return 8.0f * x * x * x * x; f = x - 1.0f; return -8.0f * f * f * f * f + 1.0f;
    case 11: return x * x * x * x * x;
    case 12: f = x - 1.0f; return f * f * f * f * f + 1.0f;
    case 13: if (x < 0.5f) return 16.0f * x * x * x * x * x; f = 2.0f * x - 2.0f; return 0.5f * f * f * f * f * f + 1.0f;
    case 14: return std::sin((x - 1.0f) * h) + 1.0f;
    case 15: return std::sin(x * h);
    case 16: return 0.5f * (1.0f - std::cos(x * p));
    case 17: return 1.0f - std::sqrt(1.0f - x * x);
    case 18: return std::sqrt((2.0f - x) * x);
    case 19:
        if (x < 0.5f) return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * (x * x)));
        return 0.5f * (std::sqrt(-(2.0f * x - 3.0f) * (2.0f * x - 1.0f)) + 1.0f);
    // The power alone would give 2^-10, about 0.001, at x = 0, so the end is returned exactly. The
    // next two cases guard their ends for the same reason.
    case 20: return x == 0.0f ? x : std::pow(2.0f, 10.0f * (x - 1.0f));
    case 21: return x == 1.0f ? x : 1.0f - std::pow(2.0f, -10.0f * x);
    case 22:
        if (x == 0.0f || x == 1.0f) return x;
        if (x < 0.5f) return 0.5f * std::pow(2.0f, 20.0f * x - 10.0f);
        return -0.5f * std::pow(2.0f, -20.0f * x + 10.0f) + 1.0f;
    case 23: return std::sin((13.0f * h) * x) * std::pow(2.0f, 10.0f * (x - 1.0f));
    case 24: return std::sin((-13.0f * h) * (x + 1.0f)) * std::pow(2.0f, -10.0f * x) + 1.0f;
    case 25:
        if (x < 0.5f) return 0.5f * std::sin((13.0f * h) * (2.0f * x)) * std::pow(2.0f, 10.0f * (2.0f * x - 1.0f));
        return 0.5f * (std::sin((-13.0f * h) * ((2.0f * x - 1.0f) + 1.0f)) * std::pow(2.0f, -10.0f * (2.0f * x - 1.0f)) + 2.0f);
    case 26: return back(x);
    case 27: return 1.0f - back(1.0f - x);
    case 28: if (x < 0.5f) return 0.5f * back(2.0f * x); return 0.5f * (1.0f - back(1.0f - (2.0f * x - 1.0f))) + 0.5f;
    // An ease-in is the ease-out turned round: 1 - out(1 - x). Case 31 joins the two at half
    // scale, so both halves meet at 0.5.
    case 29: return 1.0f - bounceHelper(1.0f - x, 1.0f, a);
    case 30: return bounceHelper(x, 1.0f, a);
    case 31:
        if (x < 0.5f) return (1.0f - bounceHelper(1.0f - 2.0f * x, 1.0f, a)) / 2.0f;
        return bounceHelper(2.0f * x - 1.0f, 1.0f, a) / 2.0f + 0.5f;
    // NaN fails any EXPECT_NEAR, so a type without a formula cannot pass unnoticed.
    default: return NAN;
    }
}

// The returned string copies the text before the local buffer is destroyed.
std::string toJsonText(QZKeyframeManagerImpl& manager) {
    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    manager.toJson(writer);
    return buffer.GetString();
}

// The document lives only for this call, while the tests read the keys afterwards. The parse
// result is not checked here, so the text has to be valid JSON.
void loadText(QZKeyframeManagerImpl& manager, const char* text) {
    rapidjson::Document document;
    document.Parse(text);
    manager.loadFromJson(document);
}

// Although the path is a straight line, it does not ease linearly: the tests expect 0.15625 at a
// quarter of the segment. That is 3u^2 - 2u^3 at u = 0.25, which tells a custom curve apart from
// the linear easing's 0.25.
QZJWSegmentPath straightCurve() {
    QZJWSegmentPath curve;
    curve.moveTo(0.0f, 0.0f);
    curve.lineTo(1.0f, 1.0f);
    return curve;
}

} // namespace

TEST(QZKeyframeManagerTest, EveryStandardEasingShapesTheSegment) {
    for (int type = 0; type <= 31; ++type) {
        QZKeyframeManagerImpl manager(nullptr);
        manager.addKeyframe(0, QZJWVariant(0.0f), static_cast<QZJWProgressInterpolatorType>(type));
        manager.addKeyframe(1000, QZJWVariant(100.0f), QZJWProgressInterpolatorTypeLinear);
        // For type 2 at 250 ms the expected value is 100 * 0.25^2 = 6.25. The tolerance of 1e-3 on
        // a span of 100 matches the 1e-5 used for the bare ratio below.
        for (int ms : {250, 500, 750}) {
            const QZJWVariant value = manager.getValue(ms);
            ASSERT_TRUE(value.isFloat()) << type;
            EXPECT_NEAR(value.getFloat(), 100.0f * expectedEasing(type, ms / 1000.0f), 1e-3) << type << " @" << ms;
        }
        QZJWVariant from;
        QZJWVariant to;
        EXPECT_NEAR(manager.keyframeInterpolateRatio(250, from, to), expectedEasing(type, 0.25f), 1e-5) << type;
        EXPECT_FLOAT_EQ(from.getFloat(), 0.0f);
        EXPECT_FLOAT_EQ(to.getFloat(), 100.0f);
    }
}

TEST(QZKeyframeManagerTest, EdgesHoldAndSingleKeys) {
    QZKeyframeManagerImpl manager(nullptr);
    EXPECT_TRUE(manager.getValue(0).isNull());
    // Marker values show that an empty manager leaves the outputs untouched.
    QZJWVariant from(7);
    QZJWVariant to(8);
    EXPECT_EQ(manager.keyframeInterpolateRatio(0, from, to), 0.0f);
    EXPECT_EQ(from.getInt(), 7);

    manager.addKeyframe(0, QZJWVariant(0), QZJWProgressInterpolatorTypeHold);
    EXPECT_EQ(manager.getValue(500).getInt(), 0);
    // With one key there is no segment, so the ratio is 0 and both outputs take that key's value.
    EXPECT_EQ(manager.keyframeInterpolateRatio(500, from, to), 0.0f);
    EXPECT_EQ(to.getInt(), 0);

    manager.addKeyframe(1000, QZJWVariant(100), QZJWProgressInterpolatorTypeLinear);
    // The hold easing keeps the start value until the next key's own time; 1000 then gives the
    // stored int, not a float.
    EXPECT_FLOAT_EQ(manager.getValue(999).getFloat(), 0.0f);
    EXPECT_TRUE(manager.getValue(999).isFloat()); // int keys interpolate as floats
    EXPECT_EQ(manager.getValue(1000).getInt(), 100);
    EXPECT_EQ(manager.getValue(5000).getInt(), 100);
    EXPECT_EQ(manager.getValue(-10).getInt(), 0);
    // Before the first key both ends of the pair are that key.
    manager.keyframeInterpolateRatio(-10, from, to);
    EXPECT_EQ(from.getInt(), 0);
    EXPECT_EQ(to.getInt(), 0);
    manager.keyframeInterpolateRatio(1000, from, to);
    EXPECT_EQ(from.getInt(), 100);

    // Replacing a key replaces its easing too; mixed kinds give null.
    manager.addKeyframe(0, QZJWVariant(QZJWVec2{0.0f, 10.0f}), QZJWProgressInterpolatorTypeLinear);
    // The key at 0 is now a Vec2 while the one at 1000 is still an int, so there is nothing to
    // blend.
    EXPECT_TRUE(manager.getValue(500).isNull());
    manager.addKeyframe(1000, QZJWVariant(QZJWVec2{100.0f, 20.0f}), QZJWProgressInterpolatorTypeLinear);
    EXPECT_FLOAT_EQ(manager.getValue(500).getVec2().x, 50.0f);
    EXPECT_FLOAT_EQ(manager.getValue(500).getVec2().y, 15.0f);
    EXPECT_EQ(manager.keyframeSize(), 2u);
}

TEST(QZKeyframeManagerTest, EditingOperationsAnswerWhetherAKeyWasThere) {
    QZKeyframeManagerImpl manager(nullptr);
    manager.addKeyframe(0, QZJWVariant(0.0f), QZJWProgressInterpolatorTypeLinear);
    manager.addKeyframe(1000, QZJWVariant(100.0f), QZJWProgressInterpolatorTypeLinear);

    // Setting data at a time without a key reports false and adds none. On an existing key it
    // changes the value and keeps the easing: 0 to 200, still linear, gives 100 at 500.
    EXPECT_FALSE(manager.setKeyframeData(5, QZJWVariant(1)));
    EXPECT_TRUE(manager.setKeyframeData(1000, QZJWVariant(200.0f)));
    EXPECT_FLOAT_EQ(manager.getValue(500).getFloat(), 100.0f);

    EXPECT_FALSE(manager.setKeyframeInterpolator(5, QZJWProgressInterpolatorTypeHold));
    // The key at 0 exists, so these refusals concern the type: a custom easing needs the overload
    // that takes a path, and 33 and -1 lie outside the enum.
    EXPECT_FALSE(manager.setKeyframeInterpolator(0, QZJWProgressInterpolatorTypeCustom));
    EXPECT_FALSE(manager.setKeyframeInterpolator(0, static_cast<QZJWProgressInterpolatorType>(33)));
    EXPECT_FALSE(manager.setKeyframeInterpolator(0, static_cast<QZJWProgressInterpolatorType>(-1)));
    EXPECT_FALSE(manager.setKeyframeInterpolator(5, straightCurve()));
    EXPECT_TRUE(manager.setKeyframeInterpolator(0, QZJWProgressInterpolatorTypeHold));
    EXPECT_FLOAT_EQ(manager.getValue(500).getFloat(), 0.0f);

    EXPECT_TRUE(manager.setKeyframeInterpolator(0, straightCurve()));
    EXPECT_EQ(manager.keyframes()[0].type, QZJWProgressInterpolatorTypeCustom);
    EXPECT_EQ(manager.keyframes()[0].path.vertices().size(), 2u);
    EXPECT_NE(toJsonText(manager).find("\"path\""), std::string::npos);

    EXPECT_TRUE(manager.hasKeyframe(1000));
    EXPECT_FALSE(manager.removeKeyframe(999));
    EXPECT_TRUE(manager.removeKeyframe(1000));
    EXPECT_FALSE(manager.hasKeyframe(1000));

    // An unknown kind added directly eases linearly.
    Orvane::Test::LogCapture log;
    // Adding differs from setting here: the unknown type is accepted and stored as linear, hence
    // 25 at 250.
    manager.addKeyframe(0, QZJWVariant(0.0f), static_cast<QZJWProgressInterpolatorType>(77));
    manager.addKeyframe(1000, QZJWVariant(100.0f), QZJWProgressInterpolatorTypeHold);
    EXPECT_FLOAT_EQ(manager.getValue(250).getFloat(), 25.0f);
    EXPECT_EQ(manager.keyframes()[0].type, QZJWProgressInterpolatorTypeLinear);
}

TEST(QZKeyframeManagerTest, CustomCurveEasesThroughThePath) {
    QZKeyframeManagerImpl manager(nullptr);
    manager.addKeyframe(0, QZJWVariant(0.0f), straightCurve());
    manager.addKeyframe(1000, QZJWVariant(100.0f), QZJWProgressInterpolatorTypeLinear);
    // A linear easing would give 25 here.
    EXPECT_NEAR(manager.getValue(250).getFloat(), 15.625f, 1e-3);

    // Copies are deep: the copy survives the source.
    auto* source = new QZKeyframeManagerImpl(nullptr);
    source->addKeyframe(0, QZJWVariant(0.0f), straightCurve());
    source->addKeyframe(1000, QZJWVariant(100.0f), QZJWProgressInterpolatorTypeHold);
    QZKeyframeManagerImpl copy(nullptr, *source);
    delete source;
    EXPECT_NEAR(copy.getValue(250).getFloat(), 15.625f, 1e-3);
    EXPECT_EQ(copy.keyframeSize(), 2u);
}

TEST(QZKeyframeManagerTest, ClearReturnsTheEarliestValue) {
    QZKeyframeManagerImpl manager(nullptr);
    EXPECT_TRUE(manager.clearKeyframes().isNull());
    // The later time goes in first, so the result depends on time and not on the order of
    // insertion.
    manager.addKeyframe(200, QZJWVariant(2), QZJWProgressInterpolatorTypeLinear);
    manager.addKeyframe(100, QZJWVariant(1), QZJWProgressInterpolatorTypeLinear);
    EXPECT_EQ(manager.clearKeyframes().getInt(), 1);
    EXPECT_EQ(manager.keyframeSize(), 0u);
}

TEST(QZKeyframeManagerTest, JsonRoundTripAndBadInput) {
    QZKeyframeManagerImpl manager(nullptr);
    manager.addKeyframe(0, QZJWVariant(1.5f), QZJWProgressInterpolatorTypeHold);
    manager.addKeyframe(500, QZJWVariant(QZJWVec2{1.0f, 2.0f}), straightCurve());
    const std::string text = toJsonText(manager);
    // Searching backwards from position 0 matches only at the start, making this a prefix test.
    // The value is written as a string that itself holds JSON.
    EXPECT_EQ(text.rfind(R"({"map":[{"time":0,"type":0,"value":")", 0), 0u) << text;
    EXPECT_NE(text.find(R"({"time":500,"type":32,"value":")"), std::string::npos) << text;
    // The search for the value starts at the second key, since the first key has one too.
    EXPECT_LT(text.find("\"value\":", text.find("\"time\":500")), text.find("\"path\":")) << text;

    QZKeyframeManagerImpl back(nullptr);
    loadText(back, text.c_str());
    auto keys = back.keyframes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].type, QZJWProgressInterpolatorTypeHold);
    EXPECT_EQ(keys[0].value, QZJWVariant(1.5f));
    EXPECT_EQ(keys[500].type, QZJWProgressInterpolatorTypeCustom);
    EXPECT_EQ(keys[500].path.vertices().size(), 2u);
    // Writing the loaded keys again must reproduce the text exactly.
    EXPECT_EQ(toJsonText(back), text);

    // Same time twice: the later wins; a missing type is linear.
    loadText(back, R"({"map":[{"time":0,"value":"{\"type\":4,\"value\":1}"},{"time":0,"type":0}]})");
    // Loading replaces the two earlier keys instead of merging with them.
    ASSERT_EQ(back.keyframeSize(), 1u);
    EXPECT_EQ(back.keyframes()[0].type, QZJWProgressInterpolatorTypeHold);

    Orvane::Test::LogCapture log;
    // The string time and the time too large for 64 bits both land on 0, and the later entry's
    // unknown type 40 becomes linear. The bare 5 is skipped, and the two 64-bit extremes stay as
    // keys, which makes three.
    loadText(back, R"({"map":[{"time":10,"type":32},{"time":"20","type":"x","value":7},5,)"
                   R"({"time":99999999999999999999,"type":40},{"time":-9223372036854775808,"type":1},)"
                   R"({"time":9223372036854775807,"type":1,"value":"{\"type\":4,\"value\":5}"}]})");
    keys = back.keyframes();
    ASSERT_EQ(keys.size(), 3u); // type 32 without a path is dropped; 0 twice
    EXPECT_FALSE(back.hasKeyframe(10));
    EXPECT_EQ(keys[0].type, QZJWProgressInterpolatorTypeLinear);
    EXPECT_TRUE(keys[0].value.isNull());
    EXPECT_TRUE(back.getValue(0).isNull());
    EXPECT_EQ(back.getValue(std::numeric_limits<int64_t>::max()).getInt(), 5);

    // A root or a map of the wrong kind leaves the manager empty, without the keys from the load
    // before.
    loadText(back, "[1]");
    EXPECT_EQ(back.keyframeSize(), 0u);
    loadText(back, R"({"map":{}})");
    EXPECT_EQ(back.keyframeSize(), 0u);
}

// Keys added or loaded out of time order, replaced and removed around a
// curved key: the store keeps time order, and the curve's easing stays with
// its key while the keys around it move.
TEST(QZKeyframeManagerTest, CurvedKeyKeepsItsEasingAsKeysMoveAroundIt) {
    QZKeyframeManagerImpl manager(nullptr);
    manager.addKeyframe(5000, QZJWVariant(0.0f), straightCurve());
    manager.addKeyframe(6000, QZJWVariant(100.0f), QZJWProgressInterpolatorTypeLinear);
    // Times run down from 490 to 0, so each new key goes in ahead of those already stored.
    for (int k = 49; k >= 0; --k) {
        manager.addKeyframe(k * 10, QZJWVariant(static_cast<float>(k)), QZJWProgressInterpolatorTypeHold);
    }
    manager.addKeyframe(4000, QZJWVariant(7.0f), QZJWProgressInterpolatorTypeLinear);
    manager.addKeyframe(4000, QZJWVariant(0.0f), QZJWProgressInterpolatorTypeHold);
    EXPECT_TRUE(manager.removeKeyframe(250));
    // 2 keys, 50 from the loop and one at 4000, which the second add replaces, less the one
    // removed: 52.
    EXPECT_EQ(manager.keyframeSize(), 52u);
    EXPECT_NEAR(manager.getValue(5250).getFloat(), 15.625f, 1e-3);
    EXPECT_FLOAT_EQ(manager.getValue(245).getFloat(), 24.0f); // held from 240 to 260
    // Had the first key at 4000 survived, a linear blend from 7 to 0 would give 3.5 here.
    EXPECT_FLOAT_EQ(manager.getValue(4500).getFloat(), 0.0f);

    // Clearing the source before the copy is written out shows that the copy keeps its own keys
    // and curve.
    QZKeyframeManagerImpl copy(nullptr, manager);
    manager.clearKeyframes();
    QZKeyframeManagerImpl back(nullptr);
    loadText(back, toJsonText(copy).c_str());
    EXPECT_NEAR(back.getValue(5250).getFloat(), 15.625f, 1e-3);

    // Times arrive as 300, 100, 200, 200; the second 200 overrides the 9 with 2, so each value is
    // its time divided by 100.
    loadText(back, R"({"map":[{"time":300,"type":1,"value":"{\"type\":2,\"value\":3}"},)"
                   R"({"time":100,"type":1,"value":"{\"type\":2,\"value\":1}"},)"
                   R"({"time":200,"type":1,"value":"{\"type\":2,\"value\":9}"},)"
                   R"({"time":200,"type":1,"value":"{\"type\":2,\"value\":2}"}]})");
    const auto keys = back.keyframes();
    ASSERT_EQ(keys.size(), 3u);
    float expected = 1.0f;
    for (const auto& entry : keys) {
        EXPECT_EQ(entry.first, static_cast<int64_t>(expected * 100.0f));
        EXPECT_FLOAT_EQ(entry.second.value.getFloat(), expected);
        expected += 1.0f;
    }
    EXPECT_FLOAT_EQ(back.getValue(150).getFloat(), 1.5f);
}
