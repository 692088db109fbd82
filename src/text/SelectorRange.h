#pragma once

#include <cstdint>
#include <vector>

#include <rapidjson/document.h>

#include "foundation/BakedTrack.h"
#include "text/BaseSelector.h"

namespace Orvane {
namespace Core {

// Weighs the characters inside a range of the text (start, end, offset, in
// percent of the text or in characters) with a strength, all baked per
// frame, optionally in a seeded random order.
class SelectorRange : public BaseSelector {
public:
    // The values at the last prepared frame.
    struct AnimationData {
        float start = 0.0f;
        float end = 100.0f;
        float offset = 0.0f;
        MixMode mode = Add;
        float amount = 100.0f; // percent
        int32_t randomSeed = 0;
    };

    explicit SelectorRange(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
    void prepareForFrame(long long frame) override;
    void prepareForFloatFrame(double frame) override;
    bool changed() const override { return mChanged; }
    MixMode getMixMode() const override { return mCurrent.mode; }
    std::vector<float> readValue(unsigned count) override;

    const AnimationData& current() const { return mCurrent; }

    // Reorders weights by a 32-bit Mersenne Twister seeded with seed, using
    // bit-mask rejection so that the order is the same on every platform
    // (std::shuffle's is not).
    static void shuffle(std::vector<float>& weights, uint32_t seed);

private:
    void parseOptions(const rapidjson::Value& options);
    // Brings mCurrent to a frame; fractional when blended is true.
    template <typename Advance>
    void advanceAll(Advance advance);

    bool mAnimated = false;
    bool mChanged = true;
    int32_t mUnit = 1; // 1: percent of the text; other values: characters
    int32_t mBasis = 1;
    bool mRandom = false;
    BakedTrack<float> mStartTrack;
    BakedTrack<float> mEndTrack;
    BakedTrack<float> mOffsetTrack;
    BakedTrack<int32_t> mModeTrack;
    BakedTrack<float> mAmountTrack;
    BakedTrack<int32_t> mRandomSeedTrack;
    AnimationData mCurrent;
};

} // namespace Core
} // namespace Orvane
