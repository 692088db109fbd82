#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/AudioSource.h"
#include "support/media/TestAudio.h"

namespace Orvane {
namespace Test {

// 44100 / 30: one video frame of sound.
constexpr int kMixBlock = 1470;

// The value an index-coded sample has after the 16-bit speed stage.
inline float chainSample(int64_t k, int channel) {
    return static_cast<float>(indexSample(k, channel)) / 32767.0f;
}

// The source position an index-coded stereo sample came from, or -1 when the
// pair is not a code (silence counts as -1 only when both are exactly 0).
inline int64_t decodePosition(float left, float right) {
    const int64_t low = std::lround(left * 32767.0f) + 16384;
    const int64_t high = std::lround(right * 32767.0f) + 16384;
    if (low < 0 || low >= 32768 || high < 0) {
        return -1;
    }
    return high * 32768 + low;
}

struct Pulled {
    std::vector<float> left;
    std::vector<float> right;
};

// Pulls numBlocks blocks of n samples from a source into one stereo run.
inline Pulled pullBlocks(Audio::AudioSource& source, int numBlocks, int n = kMixBlock) {
    Pulled out;
    Audio::AudioBuffer<float> buffer(2, n);
    for (int b = 0; b < numBlocks; ++b) {
        Audio::AudioSourceChannelInfo info(buffer);
        source.getNextAudioBlock(info);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + n);
    }
    return out;
}

} // namespace Test
} // namespace Orvane
