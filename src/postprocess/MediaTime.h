#pragma once

#include <cstdint>

// Media times as the post-processors count them: a 64-bit value over a 32-bit
// timescale (ticks per second). Comparison, addition and subtraction are
// exact across timescales, so 600 over 6000 meets 100 ms and 100000 µs.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1;

    MediaTime() = default;
    MediaTime(int64_t v, int32_t scale) : value(v), timescale(scale > 0 ? scale : 1) {}

    static MediaTime zero() { return MediaTime(0, 1); }
    // Seconds rounded to the nearest tick of the timescale.
    static MediaTime fromSeconds(double seconds, int32_t timescale);

    double seconds() const { return static_cast<double>(value) / timescale; }
    // The same time over another timescale, rounded to the nearest tick.
    MediaTime convertScale(int32_t scale) const;

    // Sums and differences take the least common timescale when it fits in
    // 32 bits, else the larger timescale (rounded to the nearest tick).
    // Results past the 64-bit range are held at its ends, as are
    // fromSeconds and convertScale.
    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;

    int compare(const MediaTime& other) const;
    bool operator==(const MediaTime& o) const { return compare(o) == 0; }
    bool operator!=(const MediaTime& o) const { return compare(o) != 0; }
    bool operator<(const MediaTime& o) const { return compare(o) < 0; }
    bool operator<=(const MediaTime& o) const { return compare(o) <= 0; }
    bool operator>(const MediaTime& o) const { return compare(o) > 0; }
    bool operator>=(const MediaTime& o) const { return compare(o) >= 0; }
};

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;

    MediaTimeRange() = default;
    MediaTimeRange(const MediaTime& s, const MediaTime& d) : start(s), duration(d) {}

    MediaTime end() const { return start + duration; }
    bool operator==(const MediaTimeRange& o) const { return start == o.start && duration == o.duration; }
};
