/*
 * Builds range selectors from JSON and checks the weight each character receives, the seeded
 * shuffle, and how tracks follow frames. Reading the weights clears the changed flag, and
 * preparing a frame raises it again only when an animated value moves. Tests of that flag
 * therefore read once before they prepare a frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/SelectorRange.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;

namespace {

// A range selector from start, end, offset and amount, in percent units
// unless unit says otherwise.
std::string selectorJson(float start, float end, float offset, float amount, int unit = 1) {
    // Every track gets a single value, so these selectors stay the same at any frame. The amount
    // belongs inside the options, unlike the offset.
    return "{\"type\":1,\"start\":{\"value\":[" + std::to_string(start) + "]},\"end\":{\"value\":[" +
           std::to_string(end) + "]},\"offset\":{\"value\":[" + std::to_string(offset) +
           "]},\"options\":{\"unit\":" + std::to_string(unit) + ",\"amount\":{\"value\":[" +
           std::to_string(amount) + "]}}}";
}

void expectWeights(const std::vector<float>& actual, const std::vector<float>& expected,
                   const std::string& what) {
    // A size mismatch leaves this helper at once, which keeps the loop from indexing past the end
    // of actual. The calling test itself goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " character " << i;
    }
}

TEST(SelectorRangeTest, WeightsOfRanges) {
    struct Case {
        const char* what;
        float start, end, offset, amount;
        int unit;
        unsigned count;
        std::vector<float> expected;
    };
    // A weight is the share of the character's cell that the range covers, times the amount. For
    // 10 to 60 percent of four characters the range runs from 0.4 to 2.4, giving 0.6, 1, 0.4 and
    // 0. A start beyond the end is swapped, and a negative amount flips the signs.
    const Case cases[] = {
        {"first half", 0, 50, 0, 100, 1, 4, {1, 1, 0, 0}},
        {"partly covered ends", 10, 60, 0, 100, 1, 4, {0.6f, 1, 0.4f, 0}},
        {"swapped", 80, 20, 0, 100, 1, 4, {0.2f, 1, 1, 0.2f}},
        {"in order", 20, 80, 0, 100, 1, 4, {0.2f, 1, 1, 0.2f}},
        {"offset", 0, 20, 50, 100, 1, 10, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0}},
        {"half amount", 0, 50, 0, 50, 1, 4, {0.5f, 0.5f, 0, 0}},
        {"negative amount", 10, 60, 0, -100, 1, 4, {-0.6f, -1, -0.4f, 0}},
        {"inside one character", 30, 40, 0, 100, 1, 4, {0, 0.4f, 0, 0}},
        {"index units", 1, 3, 0, 100, 2, 5, {0, 1, 1, 0, 0}},
        {"index units, halves", 0.5f, 2.5f, 0, 100, 0, 5, {0.5f, 1, 0.5f, 0, 0}},
        {"no characters", 0, 100, 0, 100, 1, 0, {}},
    };
    for (const Case& c : cases) {
        const auto json = parseJson(selectorJson(c.start, c.end, c.offset, c.amount, c.unit));
        SelectorRange selector(*json);
        // A new selector counts as changed until its first read.
        EXPECT_TRUE(selector.changed());
        expectWeights(selector.readValue(c.count), c.expected, c.what);
        EXPECT_FALSE(selector.changed());
    }
}

TEST(SelectorRangeTest, OffsetMovesTheRangeAcrossTheText) {
    // 0 … 20 shifted by 50 selects 0.5 … 0.7: on 20 characters, 10 to 13.
    const auto json = parseJson(selectorJson(0, 20, 50, 100));
    SelectorRange selector(*json);
    const std::vector<float> w = selector.readValue(20);
    for (unsigned i = 0; i < 20; ++i) {
        EXPECT_NEAR(w[i], (i >= 10 && i < 14) ? 1.0f : 0.0f, 1e-5f) << i;
    }
}

TEST(SelectorRangeTest, GeneratorGuardAndPortableShuffle) {
    // The published check value of the 32-bit Mersenne Twister.
    std::mt19937 guard;
    // Skipping 9999 draws makes the next one the 10000th, the value the C++ standard fixes for a
    // default seeded generator.
    guard.discard(9999);
    EXPECT_EQ(guard(), 4123659995u);

    const std::vector<float> weights = {0.75f, 1, 1, 1, 1, 0.5f};
    std::vector<float> ours = weights;
    SelectorRange::shuffle(ours, 42);
    // Pins the exact order for seed 42: 0.75 moves from index 0 to 4 and 0.5 from index 5 to 1.
    EXPECT_EQ(ours, (std::vector<float>{1, 0.5f, 1, 1, 0.75f, 1}));
    // The library shuffle on the same generator orders differently and is
    // not the same on every standard library.
    std::vector<float> library = weights;
    std::mt19937 generator(42);
    std::shuffle(library.begin(), library.end(), generator);
    EXPECT_NE(library, ours);

    std::vector<float> again = weights;
    SelectorRange::shuffle(again, 42);
    EXPECT_EQ(again, ours);
    std::sort(again.begin(), again.end());
    std::vector<float> sorted = weights;
    std::sort(sorted.begin(), sorted.end());
    // Equal once sorted, so the shuffle moves weights without losing or altering any.
    EXPECT_EQ(again, sorted);

    std::vector<float> one = {0.3f};
    SelectorRange::shuffle(one, 42);
    EXPECT_EQ(one, std::vector<float>{0.3f});
}

TEST(SelectorRangeTest, RandomSelectorShufflesTheSameWayEveryCall) {
    const auto json = parseJson(R"({"type":1,"start":{"value":[0.25]},"end":{"value":[5.5]},
        "options":{"unit":2,"random":true,"random_seed":{"value":[42.9]}}})");
    SelectorRange selector(*json);
    // The fraction of the seed is cut off, not rounded: 42.9 becomes 42.
    EXPECT_EQ(selector.current().randomSeed, 42);
    const std::vector<float> first = selector.readValue(6);
    // The range 0.25 to 5.5 over six characters gives 0.75, 1, 1, 1, 1, 0.5 before shuffling, the
    // same list as in the test above, so the same order must come out.
    expectWeights(first, {1, 0.5f, 1, 1, 0.75f, 1}, "seed 42");
    // A second read has to start again from the seed; carrying on with the generator's state could
    // reorder the characters between reads.
    EXPECT_EQ(selector.readValue(6), first);
}

TEST(SelectorRangeTest, AnimatedTracksFollowFrames) {
    const auto json = parseJson(R"({"type":1,
        "start":{"index":10,"value":[0,100]},"end":{"index":10,"value":[0,100]},
        "offset":{"index":10,"value":[0,100]},
        "options":{"amount":{"index":10,"value":[0,100]},"mode":{"index":10,"value":[1,6]}}})");
    SelectorRange selector(*json);
    // Clears the flag a new selector starts with, so that the check below sees only the effect of
    // the frame.
    selector.readValue(1);
    // The index puts the first value at frame 10 and the second at 11. Frame 10.5 is halfway, so 0
    // and 100 give 50, while the mode holds its first value until frame 11.
    selector.prepareForFloatFrame(10.5);
    EXPECT_TRUE(selector.changed());
    const SelectorRange::AnimationData& c = selector.current();
    EXPECT_FLOAT_EQ(c.start, 50);
    EXPECT_FLOAT_EQ(c.end, 50);
    EXPECT_FLOAT_EQ(c.offset, 50);
    EXPECT_FLOAT_EQ(c.amount, 50);
    EXPECT_EQ(selector.getMixMode(), BaseSelector::Add); // modes are not blended
    selector.prepareForFrame(11);
    EXPECT_EQ(selector.getMixMode(), BaseSelector::Difference);
    selector.readValue(1);
    // Frame 40 is past the last value, which was already reached and read at frame 11, so nothing
    // changes.
    selector.prepareForFrame(40);
    EXPECT_FALSE(selector.changed());
}

TEST(SelectorRangeTest, StaticSelectorIgnoresFrames) {
    // A seed track alone does not animate.
    const auto json = parseJson(R"({"type":1,"start":{"value":[10]},
        "options":{"random":true,"random_seed":{"value":[1,2,3]}}})");
    SelectorRange selector(*json);
    selector.readValue(3);
    selector.prepareForFrame(2);
    selector.prepareForFloatFrame(1.5);
    EXPECT_FALSE(selector.changed());
    // The seed stays at the first of its three values although frame 2 was prepared.
    EXPECT_EQ(selector.current().randomSeed, 1);
}

TEST(SelectorRangeTest, LenientParsing) {
    // Wrong member types, empty tracks, huge seeds and indices: defaults stay.
    const auto json = parseJson(R"({"type":1,"start":"x","end":{"value":[]},"offset":[1],
        "options":{"unit":"2","amount":{"index":1e20,"value":[true, 40]},"random":1,
        "random_seed":{"value":[1e30, -1e30]},"mode":{"value":[2.5]}}})");
    SelectorRange selector(*json);
    const SelectorRange::AnimationData& c = selector.current();
    EXPECT_EQ(c.start, 0.0f);
    EXPECT_EQ(c.end, 100.0f);
    EXPECT_EQ(c.offset, 0.0f);
    // The entry true is not taken as a number, so 40 is the amount.
    EXPECT_EQ(c.amount, 40.0f);
    EXPECT_EQ(c.mode, BaseSelector::Add);
    // A seed of 1e30 is held at the largest 32-bit int.
    EXPECT_EQ(c.randomSeed, 2147483647);
    expectWeights(selector.readValue(2), {0.4f, 0.4f}, "defaults");

    const auto notObject = parseJson("[1, 2]");
    SelectorRange fromArray(*notObject);
    // With no object to read, the defaults cover the whole text at full amount.
    expectWeights(fromArray.readValue(2), {1, 1}, "not an object");
}

} // namespace
