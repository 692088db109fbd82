#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <sonic.h>

namespace Orvane {
namespace Audio {

// Planar float channels in and out of a sonic stream, which holds
// interleaved 16-bit frames. Converting in is ×32768 and out ÷32767.

// One float sample as the stream's 16-bit value; clamped to −1..1 first,
// NaN counts as 0.
inline short sonicSampleFromFloat(float x) noexcept {
    if (std::isnan(x)) {
        x = 0.0f;
    }
    x = std::min(1.0f, std::max(-1.0f, x));
    const int scaled = static_cast<int>((1.0f + x) * 32768.0f);
    return static_cast<short>(std::min(65535, std::max(0, scaled)) - 32768);
}

// Writes numSamples frames (right is ignored for a mono stream) through the
// interleaved scratch, grown when too small, and processes them. 0 when the
// samples could not be handed over.
int sonicWriteChannelsToStream(sonicStream stream, const float* left, const float* right, int numSamples,
                               std::vector<short>& scratch);

// Reads up to maxSamples frames; right may be null. Returns the count read.
int sonicReadChannelsFromStream(sonicStream stream, float* left, float* right, int maxSamples,
                                std::vector<short>& scratch);

} // namespace Audio
} // namespace Orvane
