/*
 * Checks the sample buffer, its clear flag, its resizing and the vector loops beneath it. Most
 * tests start from a numbered buffer, in which a sample's value tells its index and channel, so a
 * wrong offset or length shows up as a wrong number. The clear flag gets special care, since it
 * must never claim silence while samples hold sound. The last test compares the vector loops with
 * plain scalar arithmetic by bit pattern.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/AudioBuffer.h"
#include "audio/AudioSource.h"
#include "audio/FloatVectorOperations.h"

using namespace Orvane::Audio;

namespace {

// A buffer whose sample i of channel c is 1 + i + 1000 c.
AudioBuffer<float> numbered(int channels, int samples) {
    AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c) {
        float* data = buffer.getWritePointer(c);
        for (int i = 0; i < samples; ++i) {
            data[i] = static_cast<float>(1 + i + 1000 * c);
        }
    }
    return buffer;
}

TEST(AudioBufferTest, GainRampStopsOneStepShortOfTheEndGain) {
    AudioBuffer<float> buffer(1, 4);
    for (int i = 0; i < 4; ++i) {
        buffer.getWritePointer(0)[i] = 1.0f;
    }
    // The step is (0 - 1) / 4 = -0.25 and is added after each sample, so the last one gets 0.25
    // and a following ramp can start at 0 without repeating a gain.
    buffer.applyGainRamp(0, 0, 4, 1.0f, 0.0f);
    const float expected[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(buffer.getReadPointer(0)[i], expected[i]);
    }
}

TEST(AudioBufferTest, GainsOfOneAndZero) {
    AudioBuffer<float> buffer = numbered(1, 8);
    buffer.applyGain(0, 0, 8, 1.0f);
    EXPECT_EQ(buffer.getReadPointer(0)[7], 8.0f);
    // Start 2 and length 3 cover indexes 2 to 4; the untouched neighbours 1 and 5 prove both ends
    // of the range.
    buffer.applyGain(0, 2, 3, 0.0f);
    EXPECT_EQ(buffer.getReadPointer(0)[1], 2.0f);
    EXPECT_EQ(buffer.getReadPointer(0)[2], 0.0f);
    EXPECT_EQ(buffer.getReadPointer(0)[4], 0.0f);
    EXPECT_EQ(buffer.getReadPointer(0)[5], 6.0f);
    buffer.applyGain(0, 5, 3, 2.0f);
    EXPECT_EQ(buffer.getReadPointer(0)[7], 16.0f);
}

TEST(AudioBufferTest, CopyAndAddFromAClearBuffer) {
    AudioBuffer<float> silent(1, 8);
    silent.clear();
    ASSERT_TRUE(silent.hasBeenCleared());
    AudioBuffer<float> target = numbered(1, 8);
    target.addFrom(0, 0, silent, 0, 0, 8);
    EXPECT_EQ(target.getReadPointer(0)[3], 4.0f);
    // Copying from a clear buffer has to write zeros to indexes 2 to 5. Skipping the work, as an
    // add may, would leave the old samples there.
    target.copyFrom(0, 2, silent, 0, 0, 4);
    EXPECT_EQ(target.getReadPointer(0)[1], 2.0f);
    EXPECT_EQ(target.getReadPointer(0)[2], 0.0f);
    EXPECT_EQ(target.getReadPointer(0)[5], 0.0f);
    EXPECT_EQ(target.getReadPointer(0)[6], 7.0f);

    // Adding into a clear buffer copies, times the gain.
    const AudioBuffer<float> source = numbered(1, 8);
    // Sample 7 of the source is 8, so half gain gives 4. The flag must drop here, or the next add
    // would overwrite instead of reaching 4 + 8 = 12.
    silent.addFrom(0, 0, source, 0, 0, 8, 0.5f);
    EXPECT_FALSE(silent.hasBeenCleared());
    EXPECT_EQ(silent.getReadPointer(0)[7], 4.0f);
    silent.addFrom(0, 0, source, 0, 0, 8);
    EXPECT_EQ(silent.getReadPointer(0)[7], 12.0f);
}

TEST(AudioBufferTest, ClearSetsTheFlagOnlyForTheWholeBuffer) {
    AudioBuffer<float> buffer = numbered(2, 10);
    // Half of the buffer is zeroed on both channels, yet sample 5 of channel 1 still holds 1 + 5 +
    // 1000 = 1006, so the flag must stay down.
    buffer.clear(0, 5);
    EXPECT_FALSE(buffer.hasBeenCleared());
    EXPECT_EQ(buffer.getReadPointer(1)[4], 0.0f);
    EXPECT_EQ(buffer.getReadPointer(1)[5], 1006.0f);
    buffer.clear(0, 10);
    EXPECT_TRUE(buffer.hasBeenCleared());
    // The region of a pull is cleared through the same call.
    AudioBuffer<float> other = numbered(2, 10);
    AudioSourceChannelInfo(&other, 2, 3).clearActiveBufferRegion();
    EXPECT_EQ(other.getReadPointer(0)[1], 2.0f);
    EXPECT_EQ(other.getReadPointer(0)[2], 0.0f);
    EXPECT_EQ(other.getReadPointer(0)[5], 6.0f);
    AudioSourceChannelInfo whole(other);
    EXPECT_EQ(whole.numSamples, 10);
}

TEST(AudioBufferTest, SetSizeKeepsContentWhenAsked) {
    AudioBuffer<float> buffer = numbered(2, 100);
    const float* before = buffer.getReadPointer(0);
    // An unchanged size must not reallocate, so pointers taken earlier stay valid.
    buffer.setSize(2, 100);
    EXPECT_EQ(buffer.getReadPointer(0), before);
    // One more sample per channel changes where channels lie, so keeping the content means copying
    // channel by channel.
    buffer.setSize(2, 101, true);
    ASSERT_EQ(buffer.getNumSamples(), 101);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(buffer.getReadPointer(c)[i], static_cast<float>(1 + i + 1000 * c));
        }
    }
    // Shrinking without reallocating keeps the block and the samples.
    const float* kept = buffer.getReadPointer(1);
    buffer.setSize(1, 50, true, false, true);
    EXPECT_EQ(buffer.getNumChannels(), 1);
    EXPECT_EQ(buffer.getReadPointer(0)[49], 50.0f);
    // Channel 1 comes back after the shrink to one channel, and its samples must read as zero
    // rather than what the block held before.
    buffer.setSize(2, 50, false, true, true);
    EXPECT_EQ(buffer.getReadPointer(1)[49], 0.0f);
    EXPECT_NE(kept, nullptr);
    // Growing a clear buffer gives zeros.
    AudioBuffer<float> silent(2, 4);
    silent.clear();
    silent.setSize(3, 400, true);
    EXPECT_EQ(silent.getReadPointer(2)[399], 0.0f);
}

TEST(AudioBufferTest, VectorLoopsAndRanges) {
    float values[5] = {3, -2, 7, 0, 1};
    EXPECT_EQ(FloatVectorOperations::findMinAndMax(values, 5), Range<float>(-2, 7));
    // No samples give the default range, without reading the array.
    EXPECT_EQ(FloatVectorOperations::findMinAndMax(values, 0), Range<float>());
    const int fixed[2] = {INT32_MIN, 1 << 30};
    float converted[2];
    // Full scale is 2^31: INT32_MIN gives -1 and 2^30 gives 0.5.
    FloatVectorOperations::convertFixedToFloat(converted, fixed, 1.0f / 2147483648.0f, 2);
    EXPECT_EQ(converted[0], -1.0f);
    EXPECT_EQ(converted[1], 0.5f);
    // An end below the start is pulled up to it, leaving an empty range at 5.
    EXPECT_EQ(Range<int>(5, 2), Range<int>(5, 5));
    EXPECT_EQ(Range<int>(1, 3).getUnionWith(Range<int>(-4, 2)), Range<int>(-4, 3));
}

// The four-at-a-time loops give, bit for bit, what one sample at a time gives,
// at every length (tails of 1 to 3 included), for signed zeros, infinities
// and NaN too, and in place for the fixed-point conversion.
TEST(AudioBufferTest, VectorLoopsMatchTheScalarFormulasBitForBit) {
    const float odd[] = {0.5f, -0.0f, INFINITY, -INFINITY, NAN, 1e-40f, -3.25f, 7.0f, 0.0f};
    // The salt puts the odd values of a and b in different lanes, at i % 4 of 1 and 2, so each
    // meets an ordinary number in the other input.
    auto input = [&](int i, int salt) { return i % 4 == salt % 4 ? odd[(i + salt) % 9] : 0.37f * (i - salt); };
    // Bits are compared because == would reject equal NaNs and accept -0 for 0.
    auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    for (int length : {0, 1, 3, 4, 5, 7, 8, 13, 33}) {
        SCOPED_TRACE(length);
        // One extra element serves as a guard behind the processed length, and keeps data() usable
        // at length 0.
        std::vector<float> a(static_cast<size_t>(length) + 1), b(a.size());
        std::vector<int> fixed(a.size());
        for (int i = 0; i <= length; ++i) {
            a[static_cast<size_t>(i)] = input(i, 1);
            b[static_cast<size_t>(i)] = input(i, 2);
            // The largest product, at i = 33, is about 1.63e9 and fits an int. Flipping the top
            // bit at even indexes makes those values negative.
            fixed[static_cast<size_t>(i)] = (i * 0x2F1A3B7) ^ (i % 2 == 0 ? INT32_MIN : 0);
        }
        const float m = -0.7f;
        std::vector<float> mul = a, add = a, addMul = a, copyMul(a.size(), 42.0f);
        std::vector<int> inPlace = fixed;
        FloatVectorOperations::multiply(mul.data(), m, length);
        FloatVectorOperations::add(add.data(), b.data(), length);
        FloatVectorOperations::addWithMultiply(addMul.data(), b.data(), m, length);
        FloatVectorOperations::copyWithMultiply(copyMul.data(), b.data(), m, length);
        // The floats overwrite the very ints they are made from, so the expected values below come
        // from the untouched copy in fixed.
        auto* converted = reinterpret_cast<float*>(inPlace.data());
        FloatVectorOperations::convertFixedToFloat(converted, inPlace.data(), 1.0f / 2147483648.0f, length);
        for (size_t i = 0; i < static_cast<size_t>(length); ++i) {
            ASSERT_TRUE(sameBits(mul[i], a[i] * m)) << i;
            ASSERT_TRUE(sameBits(add[i], a[i] + b[i])) << i;
            ASSERT_TRUE(sameBits(addMul[i], a[i] + b[i] * m)) << i;
            ASSERT_TRUE(sameBits(copyMul[i], b[i] * m)) << i;
            ASSERT_TRUE(sameBits(converted[i], static_cast<float>(fixed[i]) * (1.0f / 2147483648.0f))) << i;
        }
        // The value past the length is left alone.
        const size_t past = static_cast<size_t>(length);
        EXPECT_TRUE(sameBits(mul[past], a[past]));
        EXPECT_TRUE(sameBits(add[past], a[past]));
        EXPECT_TRUE(sameBits(addMul[past], a[past]));
        EXPECT_EQ(copyMul[past], 42.0f);
        EXPECT_EQ(inPlace[past], fixed[past]);
    }
}

} // namespace
