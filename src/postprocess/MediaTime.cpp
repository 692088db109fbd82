#include "postprocess/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// value x to / from, rounded half away from zero, in 128 bits.
int64_t rescale(int64_t value, int64_t to, int64_t from) {
    const __int128 product = static_cast<__int128>(value) * to;
    const __int128 half = from / 2;
    const __int128 rounded = product >= 0 ? (product + half) / from : -((-product + half) / from);
    if (rounded > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (rounded < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(rounded);
}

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
    if (!std::isfinite(ticks)) {
        return MediaTime(0, timescale);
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
    return MediaTime(convertScale(scale).value + other.convertScale(scale).value, scale);
}

MediaTime MediaTime::operator-(const MediaTime& other) const {
    const int32_t scale = commonScale(timescale, other.timescale);
    return MediaTime(convertScale(scale).value - other.convertScale(scale).value, scale);
}

int MediaTime::compare(const MediaTime& other) const {
    const __int128 left = static_cast<__int128>(value) * other.timescale;
    const __int128 right = static_cast<__int128>(other.value) * timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}
