#pragma once

#include <cstddef>

#include "audio/Range.h"

namespace Orvane {
namespace Audio {

// Loops over float arrays, four values at a time where the processor has
// SSE2, with the same results as one at a time. A source and destination
// are either the same array or do not overlap.
class FloatVectorOperations {
public:
    static void clear(float* dest, int numValues) noexcept;
    static void copy(float* dest, const float* src, int numValues) noexcept;
    static void multiply(float* dest, float multiplier, int numValues) noexcept;
    static void add(float* dest, const float* src, int numValues) noexcept;
    // dest += src × multiplier.
    static void addWithMultiply(float* dest, const float* src, float multiplier, int numValues) noexcept;
    static void copyWithMultiply(float* dest, const float* src, float multiplier, int numValues) noexcept;
    // dest = integer sample × multiplier.
    static void convertFixedToFloat(float* dest, const int* src, float multiplier, int numValues) noexcept;
    static Range<float> findMinAndMax(const float* src, int numValues) noexcept;
};

void zeromem(void* memory, size_t numBytes) noexcept;

} // namespace Audio
} // namespace Orvane
