#include "audio/SonicChannels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvane {
namespace Audio {

short sonicSampleFromFloat(float x) noexcept {
    if (std::isnan(x)) {
        x = 0.0f;
    }
    x = std::min(1.0f, std::max(-1.0f, x));
    const int scaled = static_cast<int>((1.0f + x) * 32768.0f);
    return static_cast<short>(std::min(65535, std::max(0, scaled)) - 32768);
}

int sonicWriteChannelsToStream(sonicStream stream, const float* left, const float* right, int numSamples,
                               std::vector<short>& scratch) {
    if (sonicGetNumChannels(stream) == 1) {
        return sonicWriteFloatToStream(stream, const_cast<float*>(left), numSamples);
    }
    if (numSamples <= 0) {
        return 1;
    }
    const size_t needed = static_cast<size_t>(numSamples) * 2;
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    short* out = scratch.data();
    for (int i = 0; i < numSamples; ++i) {
        out[2 * i] = sonicSampleFromFloat(left[i]);
        out[2 * i + 1] = sonicSampleFromFloat(right[i]);
    }
    return sonicWriteShortToStream(stream, out, numSamples);
}

int sonicReadChannelsFromStream(sonicStream stream, float* left, float* right, int maxSamples,
                                std::vector<short>& scratch) {
    if (sonicGetNumChannels(stream) == 1) {
        const int count = sonicReadFloatFromStream(stream, left, maxSamples);
        if (right != nullptr && count > 0) {
            std::memcpy(right, left, sizeof(float) * static_cast<size_t>(count));
        }
        return count;
    }
    if (maxSamples <= 0 || sonicSamplesAvailable(stream) <= 0) {
        return 0;
    }
    const size_t needed = static_cast<size_t>(maxSamples) * 2;
    if (scratch.size() < needed) {
        scratch.resize(needed);
    }
    const int count = sonicReadShortFromStream(stream, scratch.data(), maxSamples);
    const short* in = scratch.data();
    for (int i = 0; i < count; ++i) {
        left[i] = static_cast<float>(in[2 * i]) / 32767.0f;
        if (right != nullptr) {
            right[i] = static_cast<float>(in[2 * i + 1]) / 32767.0f;
        }
    }
    return count;
}

} // namespace Audio
} // namespace Orvane
