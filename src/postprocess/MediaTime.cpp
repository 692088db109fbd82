/*
 * Arithmetic on times that may have different timescales. Sums and differences bring both sides to
 * one scale through commonScale() and convertScale(), while compare() multiplies crosswise and
 * never rounds. Intermediate values are 128 bits wide and are clamped to 64 on the way out, so an
 * overflow sticks at the limit instead of wrapping.
 */
#include "postprocess/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// A 128-bit count of ticks held to the 64 bits of a MediaTime.
int64_t saturate(__int128 ticks) {
    if (ticks > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (ticks < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(ticks);
}

// value x to / from, rounded half away from zero, in 128 bits.
int64_t rescale(int64_t value, int64_t to, int64_t from) {
    // From 6000 to 1000 ticks a second, 3 becomes (3000 + 3000) / 6000 = 1 and 2 becomes 5000 /
    // 6000 = 0. Negative values are negated first because integer division truncates toward zero,
    // so -3 gives -1.
    const __int128 product = static_cast<__int128>(value) * to;
    const __int128 half = from / 2;
    return saturate(product >= 0 ? (product + half) / from : -((-product + half) / from));
}

// For example, 44100 and 600 meet at 88200, where both convert without rounding.
int32_t commonScale(int32_t a, int32_t b) {
    const int64_t lcm = std::lcm(static_cast<int64_t>(a), static_cast<int64_t>(b));
    if (lcm <= std::numeric_limits<int32_t>::max()) {
        return static_cast<int32_t>(lcm);
    }
    return a > b ? a : b;
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
    if (timescale <= 0) {
        timescale = 1;
    }
    const double ticks = std::round(seconds * timescale);
    // NaN and infinity become time zero, not the ends of the range.
    if (!std::isfinite(ticks)) {
        return MediaTime(0, timescale);
    }
    // Held to the 64-bit range (2^63 is the first double past it).
    constexpr double kLimit = 9223372036854775808.0;
    // Checked before the cast, which is undefined for a double outside the 64-bit range. The lower
    // limit itself still fits, hence the strict comparison there.
    if (ticks >= kLimit) {
        return MediaTime(std::numeric_limits<int64_t>::max(), timescale);
    }
    if (ticks < -kLimit) {
        return MediaTime(std::numeric_limits<int64_t>::min(), timescale);
    }
    return MediaTime(static_cast<int64_t>(ticks), timescale);
}

MediaTime MediaTime::convertScale(int32_t scale) const {
    if (scale <= 0) {
        scale = 1;
    }
    return MediaTime(rescale(value, scale, timescale), scale);
}

MediaTime MediaTime::operator+(const MediaTime& other) const {
    const int32_t scale = commonScale(timescale, other.timescale);
    return MediaTime(saturate(static_cast<__int128>(convertScale(scale).value) + other.convertScale(scale).value),
                     scale);
}

MediaTime MediaTime::operator-(const MediaTime& other) const {
    const int32_t scale = commonScale(timescale, other.timescale);
    return MediaTime(saturate(static_cast<__int128>(convertScale(scale).value) - other.convertScale(scale).value),
                     scale);
}

int MediaTime::compare(const MediaTime& other) const {
    // 600 over 6000 against 100 over 1000 compares 600000 with 600000. The order holds because the
    // constructor keeps timescales positive.
    const __int128 left = static_cast<__int128>(value) * other.timescale;
    const __int128 right = static_cast<__int128>(other.value) * timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}
