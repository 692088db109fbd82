#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "audio/Range.h"

namespace Orvane {
namespace Audio {

// The lowest and highest level of one run of samples in 8 bits, stored as
// exactly these two bytes; (0, 0) means never computed.
struct MinMaxValue {
    int8_t minValue = 0;
    int8_t maxValue = 0;

    // A computed pair always has min < max, so silence reads (0, 1) and
    // stays apart from an entry that was never computed.
    void setFloat(Range<float> range) noexcept {
        int low = quantise(range.getStart());
        int high = quantise(range.getEnd());
        if (low == high) {
            if (high == 127) {
                --low;
            } else {
                ++high;
            }
        }
        minValue = static_cast<int8_t>(low);
        maxValue = static_cast<int8_t>(high);
    }

    int getPeak() const noexcept { return std::max(std::abs(int(minValue)), std::abs(int(maxValue))); }

private:
    // Rounds value × 127 (in float) to the nearest integer, halves to even,
    // within −128..127; NaN counts as 0.
    static int quantise(float value) noexcept {
        const float scaled = value * 127.0f;
        if (std::isnan(scaled)) {
            return 0;
        }
        return static_cast<int>(std::nearbyint(std::clamp(scaled, -128.0f, 127.0f)));
    }
};

static_assert(sizeof(MinMaxValue) == 2, "a level pair is two bytes");

} // namespace Audio
} // namespace Orvane
