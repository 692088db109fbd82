/*
 * Checks the animated properties that yield numbers: opacity, scale, anchor, position, line
 * spacing, tracking, skew and rotation. Each is built from JSON whose values lie on consecutive
 * frames beginning at "index"; a prepare call selects or blends the entries, and readValue returns
 * the result in the unit the drawing uses. Frames outside the entries hold the nearest one. Bad
 * entries are dropped instead of failing the load, and an empty track falls back to a value that
 * has no effect.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/animation/AnimateAnchor.h"
#include "text/animation/AnimateLineSpace.h"
#include "text/animation/AnimateOpacity.h"
#include "text/animation/AnimatePosition.h"
#include "text/animation/AnimateRotation.h"
#include "text/animation/AnimateScale.h"
#include "text/animation/AnimateSkew.h"
#include "text/animation/AnimateTracking.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;

namespace {

TEST(AnimatedPropertyTest, OpacityFollowsFramesAndReportsOnlyChanges) {
    const auto json = parseJson(R"({"index":0,"value":[0,100]})");
    AnimateOpacity opacity(*json);
    EXPECT_EQ(opacity.type(), BaseAnimation::Opacity);
    EXPECT_TRUE(opacity.animated());
    struct Step {
        double frame;
        bool fractional;
        float expected;
    };
    // Percent becomes a factor from 0 to 1, so half way between the entries 0 and 100 reads 0.5.
    const Step steps[] = {{-3, false, 0}, {0, false, 0}, {0.5, true, 0.5f}, {1, false, 1}, {2, false, 1}};
    for (const Step& s : steps) {
        if (s.fractional) {
            opacity.prepareForFloatFrame(s.frame);
        } else {
            opacity.prepareForFrame(static_cast<long long>(s.frame));
        }
        EXPECT_FLOAT_EQ(opacity.readValue(), s.expected) << s.frame;
    }
    // Reading at frame 0 sets the value that the next change is measured against. The step to 1 is
    // then a change, while the step to 2 holds the last entry and is none.
    opacity.prepareForFrame(0);
    opacity.readValue();
    opacity.prepareForFrame(1);
    EXPECT_TRUE(opacity.changed());
    opacity.readValue();
    opacity.prepareForFrame(2);
    EXPECT_FALSE(opacity.changed());
}

TEST(AnimatedPropertyTest, PairTracks) {
    const auto scaleJson = parseJson(R"({"value":[[50,200]]})");
    AnimateScale scale(*scaleJson);
    EXPECT_FLOAT_EQ(scale.readValue().x, 0.5f);
    EXPECT_FLOAT_EQ(scale.readValue().y, 2.0f);

    // A one-number pair keeps the y before it; wrong kinds are skipped.
    const auto anchorJson = parseJson(R"({"value":[[1,2],"x",[1,"y"],[],[3],[4,5,6]]})");
    AnimateAnchor anchor(*anchorJson);
    anchor.prepareForFrame(1);
    EXPECT_FLOAT_EQ(anchor.readValue().x, 3.0f);
    EXPECT_FLOAT_EQ(anchor.readValue().y, 2.0f);
    anchor.prepareForFrame(2);
    EXPECT_FLOAT_EQ(anchor.readValue().x, 4.0f);
    EXPECT_FLOAT_EQ(anchor.readValue().y, 5.0f);

    const auto firstJson = parseJson(R"({"value":[[7]]})");
    AnimatePosition position(*firstJson);
    // With no pair before it, a one-number pair gets y = 0.
    EXPECT_FLOAT_EQ(position.readValue().y, 0.0f);
    EXPECT_EQ(position.type(), BaseAnimation::Position);
    AnimateLineSpace lineSpace(*firstJson);
    EXPECT_FLOAT_EQ(lineSpace.readValue().x, 7.0f);
    EXPECT_EQ(lineSpace.type(), BaseAnimation::LineSpacing);
}

TEST(AnimatedPropertyTest, TinyPairStepsAreNotChanges) {
    const auto json = parseJson(R"({"value":[[1,1],[1.0000005,1]]})");
    AnimatePosition position(*json);
    position.readValue();
    position.prepareForFrame(1);
    EXPECT_FALSE(position.changed());
    // Compared exactly: a step below the tolerance is not taken over, so the old 1.0 stays instead
    // of drifting to 1.0000005.
    EXPECT_EQ(position.readValue().x, 1.0f);
}

TEST(AnimatedPropertyTest, ScaleWithoutEntriesLeavesCharactersUnscaled) {
    const auto json = parseJson(R"({"value":[]})");
    AnimateScale scale(*json);
    // The default is 1 rather than 0, since a scale of 0 would make the characters vanish.
    EXPECT_EQ(scale.readValue().x, 1.0f);
    EXPECT_EQ(scale.readValue().y, 1.0f);
}

// Type 1 puts half the amount on each side, type 2 all of it in x and type 3 all of it in y. The
// unknown type 7 acts like 3.
TEST(AnimatedPropertyTest, TrackingSpreadsTheAmountByType) {
    const auto json = parseJson(R"({"track_type":{"value":[1,2,3,7]},"amount":{"value":[10]}})");
    AnimateTracking tracking(*json);
    const float expected[][2] = {{5, 5}, {10, 0}, {0, 10}, {0, 10}};
    for (int frame = 0; frame < 4; ++frame) {
        tracking.prepareForFrame(frame);
        const Vec2 v = tracking.readValue();
        EXPECT_FLOAT_EQ(v.x, expected[frame][0]) << frame;
        EXPECT_FLOAT_EQ(v.y, expected[frame][1]) << frame;
    }
    // Frame 1.5 lies between type 2 and type 3. The type of frame 1 holds, so the full 10 stays in
    // x.
    tracking.prepareForFloatFrame(1.5); // types are not blended
    EXPECT_FLOAT_EQ(tracking.readValue().x, 10.0f);

    // Amounts have to be JSON integers. 3.0 is skipped like 2.5 although its value is whole, which
    // leaves no entries and a result of 0.
    const auto fractional = parseJson(R"({"amount":{"value":[2.5, 3.0]}})");
    AnimateTracking skipped(*fractional);
    EXPECT_FALSE(skipped.animated());
    EXPECT_EQ(skipped.readValue().x, 0.0f);
    EXPECT_EQ(skipped.readValue().y, 0.0f);

    const auto wrong = parseJson(R"({"track_type":[2],"amount":5})");
    AnimateTracking ignored(*wrong);
    EXPECT_EQ(ignored.readValue().x, 0.0f);
}

// Angle and axis are separate tracks joined into one pair, x for the angle and y for the axis. At
// frame 0.5 the angle is half way from 0 to 30, while the axis is 90 at both ends.
TEST(AnimatedPropertyTest, SkewTakesAngleAndAxis) {
    const auto skewJson = parseJson(R"({"value":[0,30]})");
    const auto axisJson = parseJson(R"({"value":[90,90]})");
    AnimateSkew skew(*skewJson, axisJson.get());
    skew.prepareForFloatFrame(0.5);
    const Vec2 v = skew.readValue();
    EXPECT_FLOAT_EQ(v.x, 15.0f);
    EXPECT_FLOAT_EQ(v.y, 90.0f);

    AnimateSkew noAxis(*skewJson, nullptr);
    noAxis.prepareForFrame(1);
    EXPECT_FLOAT_EQ(noAxis.readValue().x, 30.0f);
    EXPECT_FLOAT_EQ(noAxis.readValue().y, 0.0f);

    // An axis that is not an object counts as no axis at all, the same as a null pointer.
    const auto notObject = parseJson("[1]");
    AnimateSkew wrongAxis(*skewJson, notObject.get());
    EXPECT_FLOAT_EQ(wrongAxis.readValue().y, 0.0f);
}

TEST(AnimatedPropertyTest, RotationBlendsInDoublePrecision) {
    const auto json = parseJson(R"({"index":2,"value":[10,20,40]})");
    AnimateRotation rotation(*json);
    // The entries lie on frames 2, 3 and 4, so 3.25 is a quarter of the way from 20 to 40: 20 +
    // 0.25 * 20 = 25.
    rotation.prepareForFloatFrame(3.25);
    EXPECT_FLOAT_EQ(rotation.readValue(), 25.0f);
    rotation.prepareForFrame(-100);
    EXPECT_FLOAT_EQ(rotation.readValue(), 10.0f);
}

} // namespace
