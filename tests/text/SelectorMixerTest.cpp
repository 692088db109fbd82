#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "text/SelectorMixer.h"
#include "text/animation/TextAnimationJson.h"

using namespace Orvane::Core;
using Orvane::Test::parseJson;

namespace {

// A selector covering the first character in index units, whose amount
// gives that character the weight.
std::string singleWeight(float weight, int mode) {
    const float amount = weight * 100.0f;
    return "{\"type\":1,\"start\":{\"value\":[0]},\"end\":{\"value\":[1]},\"options\":{\"unit\":2,"
           "\"mode\":{\"value\":[" + std::to_string(mode) + "]},\"amount\":{\"value\":[" +
           std::to_string(amount) + "]}}}";
}

float mixOne(const std::vector<std::pair<float, int>>& selectors) {
    std::string json = "[";
    for (size_t i = 0; i < selectors.size(); ++i) {
        json += (i ? "," : "") + singleWeight(selectors[i].first, selectors[i].second);
    }
    json += "]";
    const auto doc = parseJson(json);
    SelectorMixer mixer(*doc);
    EXPECT_EQ(mixer.selectorCount(), selectors.size());
    return mixer.readValue(1)[0];
}

TEST(SelectorMixerTest, WithoutRangeSelectorsEveryWeightIsOne) {
    SelectorMixer empty;
    EXPECT_EQ(empty.readValue(3), (std::vector<float>{1, 1, 1}));
    EXPECT_FALSE(empty.changed());
    const auto doc = parseJson(R"([{"type":2},{"type":0},{"type":"1"},{"type":1.5},7,{}])");
    SelectorMixer skipped(*doc);
    EXPECT_EQ(skipped.selectorCount(), 0u);
    // A whole number written as a float is that type.
    const auto whole = parseJson(R"([{"type":1.0}])");
    EXPECT_EQ(SelectorMixer(*whole).selectorCount(), 1u);
    EXPECT_EQ(skipped.readValue(2), (std::vector<float>{1, 1}));
    const auto notArray = parseJson(R"({"type":1})");
    SelectorMixer fromObject(*notArray);
    EXPECT_EQ(fromObject.readValue(1), std::vector<float>{1});
}

// A selector of an unknown type was dropped without a word, leaving an
// animator that acts on every character all the time.
TEST(SelectorMixerTest, SelectorsOfNoKnownTypeAreNamedOnce) {
    const struct {
        const char* json;
        const char* line;
    } cases[] = {
        {R"([{"type":2},{"start":{"value":[0]}}])",
         R"(Text animator: selectors of "type" 2, none skipped (1, a range, is the only type); the animator )"
         R"(applies to every character)"},
        {R"([{"type":"1"},{"type":1}])", R"(Text animator: selectors of "type" "1" skipped (1, a range, is the )"
                                         R"(only type))"},
        {R"([{"type":1.0}])", ""},
    };
    for (const auto& c : cases) {
        Orvane::Test::LogCapture log;
        const auto doc = parseJson(c.json);
        SelectorMixer mixer(*doc);
        const std::string text = log.stop();
        if (*c.line == '\0') {
            EXPECT_EQ(text.find("Text animator"), std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(Orvane::Test::occurrences(text, c.line), 1u) << c.json << "\n" << text;
        // A range selector left, the animator keeps to its characters.
        EXPECT_EQ(Orvane::Test::occurrences(text, "applies to every character"), mixer.selectorCount() == 0 ? 1u : 0u)
            << text;
    }
}

TEST(SelectorMixerTest, FirstSubtractInvertsWithoutClamping) {
    const std::pair<float, float> cases[] = {{1, 0}, {0.25f, 0.75f}, {0, 1}, {-0.25f, -0.75f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(mixOne({{c.first, 2}}), c.second, 1e-6f) << c.first;
    }
    // Other first modes pass the weights on, beyond 1 included.
    EXPECT_NEAR(mixOne({{1.5f, 1}}), 1.5f, 1e-6f);
}

TEST(SelectorMixerTest, LaterSelectorsMixByModeAndClamp) {
    struct Case {
        int mode;
        float r, v, expected;
    };
    const Case cases[] = {
        {1, 0.75f, 0.5f, 1.0f},    // Add, clamped
        {1, -0.75f, -0.5f, -1.0f}, // Add, clamped below
        {1, 0.25f, 0.5f, 0.75f},
        {2, 0.5f, 0.25f, 0.375f},  // Subtract
        {2, 0.5f, -0.5f, -0.25f},  // Subtract a negative weight
        {3, 0.5f, 0.5f, 0.25f},    // Intersect
        {4, 0.5f, 0.25f, 0.25f},   // Min
        {5, 0.5f, 0.25f, 0.5f},    // Max
        {6, 0.25f, 1.0f, 0.75f},   // Difference
        {6, -0.5f, 0.75f, 1.0f},   // Difference, clamped
        {9, 0.5f, 0.25f, 0.5f},    // unknown mode leaves the result
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(mixOne({{c.r, 1}, {c.v, c.mode}}), c.expected, 1e-6f) << "mode " << c.mode;
    }
}

TEST(SelectorMixerTest, ChangedAndFramesReachEverySelector) {
    const auto doc = parseJson(R"([{"type":1,"end":{"value":[100]}},
        {"type":1,"options":{"amount":{"index":0,"value":[100,50]}}}])");
    SelectorMixer mixer(*doc);
    EXPECT_TRUE(mixer.changed());
    mixer.readValue(2);
    EXPECT_FALSE(mixer.changed());
    mixer.prepareForFrame(1);
    EXPECT_TRUE(mixer.changed());
    EXPECT_EQ(mixer.readValue(2), (std::vector<float>{1, 1}));
    mixer.prepareForFloatFrame(0.5);
    EXPECT_TRUE(mixer.changed());
}

} // namespace
