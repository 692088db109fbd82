#include "audio/FloatVectorOperations.h"

#include <cstring>

namespace Orvane {
namespace Audio {

void FloatVectorOperations::clear(float* dest, int numValues) noexcept {
    if (numValues > 0) {
        std::memset(dest, 0, sizeof(float) * static_cast<size_t>(numValues));
    }
}

void FloatVectorOperations::copy(float* dest, const float* src, int numValues) noexcept {
    if (numValues > 0) {
        std::memmove(dest, src, sizeof(float) * static_cast<size_t>(numValues));
    }
}

void FloatVectorOperations::multiply(float* dest, float multiplier, int numValues) noexcept {
    for (int i = 0; i < numValues; ++i) {
        dest[i] *= multiplier;
    }
}

void FloatVectorOperations::add(float* dest, const float* src, int numValues) noexcept {
    for (int i = 0; i < numValues; ++i) {
        dest[i] += src[i];
    }
}

void FloatVectorOperations::addWithMultiply(float* dest, const float* src, float multiplier, int numValues) noexcept {
    for (int i = 0; i < numValues; ++i) {
        dest[i] += src[i] * multiplier;
    }
}

void FloatVectorOperations::copyWithMultiply(float* dest, const float* src, float multiplier, int numValues) noexcept {
    for (int i = 0; i < numValues; ++i) {
        dest[i] = src[i] * multiplier;
    }
}

void FloatVectorOperations::convertFixedToFloat(float* dest, const int* src, float multiplier, int numValues) noexcept {
    // Readers convert in place (the same 32-bit slots), so go through bytes
    // rather than two typed views of one memory.
    for (int i = 0; i < numValues; ++i) {
        int sample;
        std::memcpy(&sample, src + i, sizeof(sample));
        const float value = static_cast<float>(sample) * multiplier;
        std::memcpy(dest + i, &value, sizeof(value));
    }
}

Range<float> FloatVectorOperations::findMinAndMax(const float* src, int numValues) noexcept {
    return Range<float>::findMinAndMax(src, numValues);
}

void zeromem(void* memory, size_t numBytes) noexcept {
    if (numBytes > 0) {
        std::memset(memory, 0, numBytes);
    }
}

} // namespace Audio
} // namespace Orvane
