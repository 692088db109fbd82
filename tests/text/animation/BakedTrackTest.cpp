/*
 * Exercises a baked track, which pairs a first frame number with one value per consecutive frame,
 * through hand-built tracks and through ones parsed from JSON. Lookups return whether they found a
 * value and write it through a reference, so the tests seed that output and check both. The last
 * test drives the same data through AnimateRotation, where prepareForFrame has to come before
 * changed and readValue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/BakedTrack.h"
#include "text/animation/AnimateOpacity.h"
#include "text/animation/AnimateRotation.h"
#include "text/animation/AnimateTracking.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;

namespace {

BakedTrack<float> floatTrack(int32_t first, std::vector<float> values) {
    BakedTrack<float> track;
    track.setFirstFrame(first);
    for (float v : values) {
        track.append(v);
    }
    return track;
}

TEST(BakedTrackTest, IntegerAndFractionalFrames) {
    struct Case {
        int32_t first;
        std::vector<float> values;
        double frame;
        bool fractional;
        float expected;
    };
    // At -2.5 in the track starting at -3, the neighbours are -3 (value 1) and -2 (value 2),
    // giving 1.5. Rounding towards zero would start from -2 and blend the wrong pair.
    const Case cases[] = {
        {10, {1, 2, 3}, 4, false, 1},      // before the first frame
        {10, {1, 2, 3}, 9.9, true, 1},     // just before, fractional
        {10, {1, 2, 3}, 11, false, 2},     // inside
        {10, {1, 2, 3}, 12, false, 3},     // last entry
        {10, {1, 2, 3}, 500, false, 3},    // past the end
        {10, {0, 100}, 10.5, true, 50},    // blended
        {10, {0, 100}, 11.5, true, 100},   // past the last pair
        {0, {0, 100}, -0.5, true, 0},      // below zero: no extrapolation before the first entry
        {-3, {1, 2, 3}, -2.5, true, 1.5},  // negative frames blend with their own neighbours
        {0, {2}, 1e12, true, 2},           // frames far outside 32 bits are clamped
    };
    for (const Case& c : cases) {
        const BakedTrack<float> track = floatTrack(c.first, c.values);
        // No case expects -7, so a lookup that returns true without writing its output fails the
        // comparison.
        float out = -7.0f;
        const bool found = c.fractional ? track.valueAtFloat(c.frame, out)
                                        : track.valueAt(static_cast<long long>(c.frame), out);
        EXPECT_TRUE(found);
        EXPECT_FLOAT_EQ(out, c.expected) << "first " << c.first << " frame " << c.frame;
    }
}

TEST(BakedTrackTest, KindTracksAndEmptyTracksAreNotBlended) {
    // Blending 1 and 5 half way would give 3, a value no entry holds. Stepping takes the entry at
    // or before the frame: 11.9 reads frame 11.
    BakedTrack<int32_t> modes;
    modes.setFirstFrame(10);
    modes.append(1);
    modes.append(5);
    int32_t mode = 0;
    ASSERT_TRUE(modes.stepAtFloat(10.5, mode));
    EXPECT_EQ(mode, 1);
    ASSERT_TRUE(modes.stepAtFloat(11.9, mode));
    EXPECT_EQ(mode, 5);

    const BakedTrack<float> empty;
    float value = 42.0f;
    EXPECT_FALSE(empty.valueAt(3, value));
    EXPECT_FALSE(empty.valueAtFloat(3.5, value));
    EXPECT_EQ(value, 42.0f);
    float current = 42.0f;
    EXPECT_FALSE(advanceTrack(empty, 3, current));
    EXPECT_EQ(current, 42.0f);
}

TEST(BakedTrackTest, FirstFramePlusCountDoesNotOverflow) {
    // The second entry belongs to frame 2147483648, which int32_t cannot hold, so the end of the
    // track has to be worked out in a wider type.
    BakedTrack<float> track = floatTrack(std::numeric_limits<int32_t>::max(), {1, 2});
    float out = 0.0f;
    ASSERT_TRUE(track.valueAt(std::numeric_limits<long long>::max(), out));
    EXPECT_EQ(out, 2.0f);
    ASSERT_TRUE(track.valueAt(std::numeric_limits<int32_t>::max(), out));
    EXPECT_EQ(out, 1.0f);
}

TEST(BakedTrackTest, ParsingIgnoresWrongTypesAndHugeIndices) {
    const auto json = parseJson(R"([
        {"index": 4294967296, "value": [1, "x", 2, null, 3]},
        {"index": 2.5, "value": 7},
        {"index": -3, "value": []}
    ])");
    // Indexing a value that is not an array trips rapidjson's own assertion, so a JSON typo has to
    // stop the test here.
    ASSERT_TRUE(json->IsArray());
    BakedTrack<float> track;
    track.parse((*json)[0], BakedEntry::number);
    EXPECT_EQ(track.firstFrame(), 0);
    EXPECT_EQ(track.values(), (std::vector<float>{1, 2, 3}));
    // The same track is parsed three times, so order matters: a value that is no array leaves the
    // three entries in place, while the empty array below replaces them.
    track.parse((*json)[1], BakedEntry::number);
    EXPECT_EQ(track.firstFrame(), 0);
    EXPECT_EQ(track.size(), 3u);
    track.parse((*json)[2], BakedEntry::number);
    EXPECT_EQ(track.firstFrame(), -3);
    EXPECT_TRUE(track.empty());
}

TEST(BakedTrackTest, OneEntryObjectsIgnoreFramesAndReportOnce) {
    const auto json = parseJson(R"({"index": 5, "value": [30]})");
    AnimateRotation rotation(*json);
    EXPECT_FALSE(rotation.animated());
    // Frame 100 is far from index 5, yet the single entry applies. The change is reported for the
    // first prepare only.
    rotation.prepareForFrame(100);
    EXPECT_TRUE(rotation.changed());
    EXPECT_EQ(rotation.readValue(), 30.0f);
    EXPECT_FALSE(rotation.changed());
    rotation.prepareForFrame(0);
    rotation.prepareForFloatFrame(7.5);
    EXPECT_FALSE(rotation.changed());
    EXPECT_EQ(rotation.readValue(), 30.0f);
}

} // namespace
