#pragma once

#include <cstdint>
#include <vector>

#include "audio/AudioBuffer.h"
#include "audio/AudioReader.h"

namespace Orvane {
namespace Test {

// Every 16-bit value as interleaved stereo: frame i holds i - 32768 on the
// left (rising) and 32767 - i on the right (falling).
inline std::vector<int16_t> everySixteenBitValue() {
    constexpr int kValues = 65536;
    std::vector<int16_t> interleaved(2 * kValues);
    for (int v = 0; v < kValues; ++v) {
        interleaved[2 * static_cast<size_t>(v)] = static_cast<int16_t>(v - 32768);
        interleaved[2 * static_cast<size_t>(v) + 1] = static_cast<int16_t>(32767 - v);
    }
    return interleaved;
}

// Two channels of one read of a reader, through the buffer read that the
// track chains use (both reader channels).
struct StereoSpan {
    std::vector<float> left;
    std::vector<float> right;
};

inline StereoSpan readStereo(Audio::AudioReader& reader, int64_t start, int numSamples) {
    Audio::AudioBuffer<float> buffer(2, numSamples);
    // A pattern that a read must overwrite everywhere.
    for (int c = 0; c < 2; ++c) {
        float* samples = buffer.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i) {
            samples[i] = 7.0f;
        }
    }
    reader.read(&buffer, 0, numSamples, start, true, true);
    StereoSpan span;
    span.left.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + numSamples);
    span.right.assign(buffer.getReadPointer(1), buffer.getReadPointer(1) + numSamples);
    return span;
}

// A general read of two channels; its result and the samples.
inline bool readGeneral(Audio::AudioReader& reader, int64_t start, int numSamples, StereoSpan& span) {
    span.left.assign(static_cast<size_t>(numSamples), 7.0f);
    span.right.assign(static_cast<size_t>(numSamples), 7.0f);
    float* channels[2] = {span.left.data(), span.right.data()};
    return reader.read(channels, 2, start, numSamples);
}

} // namespace Test
} // namespace Orvane
