#include "audio/FloatVectorOperations.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// At -O2 the compiler leaves these loops scalar, and the mix runs them over
// every track's block, so each takes four values at a time. Each lane does
// the very operation of the scalar tail (no fused multiply-add), so results
// are bit-identical whatever the length.

void FloatVectorOperations::multiply(float* dest, float multiplier, int numValues) noexcept {
    int i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(multiplier);
    for (; i + 4 <= numValues; i += 4) {
        _mm_storeu_ps(dest + i, _mm_mul_ps(_mm_loadu_ps(dest + i), m));
    }
#endif
    for (; i < numValues; ++i) {
        dest[i] *= multiplier;
    }
}

void FloatVectorOperations::add(float* dest, const float* src, int numValues) noexcept {
    int i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= numValues; i += 4) {
        _mm_storeu_ps(dest + i, _mm_add_ps(_mm_loadu_ps(dest + i), _mm_loadu_ps(src + i)));
    }
#endif
    for (; i < numValues; ++i) {
        dest[i] += src[i];
    }
}

void FloatVectorOperations::addWithMultiply(float* dest, const float* src, float multiplier,
                                            int numValues) noexcept {
    int i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(multiplier);
    for (; i + 4 <= numValues; i += 4) {
        _mm_storeu_ps(dest + i, _mm_add_ps(_mm_loadu_ps(dest + i), _mm_mul_ps(_mm_loadu_ps(src + i), m)));
    }
#endif
    for (; i < numValues; ++i) {
        dest[i] += src[i] * multiplier;
    }
}

void FloatVectorOperations::copyWithMultiply(float* dest, const float* src, float multiplier,
                                             int numValues) noexcept {
    int i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(multiplier);
    for (; i + 4 <= numValues; i += 4) {
        _mm_storeu_ps(dest + i, _mm_mul_ps(_mm_loadu_ps(src + i), m));
    }
#endif
    for (; i < numValues; ++i) {
        dest[i] = src[i] * multiplier;
    }
}

void FloatVectorOperations::convertFixedToFloat(float* dest, const int* src, float multiplier,
                                                int numValues) noexcept {
    // Readers convert in place (the same 32-bit slots), so go through bytes
    // rather than two typed views of one memory; each group of four is read
    // whole before it is written.
    int i = 0;
#if defined(__SSE2__)
    const __m128 m = _mm_set1_ps(multiplier);
    for (; i + 4 <= numValues; i += 4) {
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_ps(dest + i, _mm_mul_ps(_mm_cvtepi32_ps(samples), m));
    }
#endif
    for (; i < numValues; ++i) {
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
