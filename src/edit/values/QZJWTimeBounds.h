#pragma once

#include <cmath>
#include <cstdint>

namespace QZEdit {

// The furthest a time on a track, effect or keyframe may lie from 0, in
// seconds either way: a composite holds at most 10^9 frames ("dur_f"), and
// at its slowest rate, one frame a second, that is 10^9 seconds. Counted in
// samples at 192 kHz or in microseconds it still fits 64 bits many times
// over, where 1e18 seconds overflowed the mixer's sample counts.
constexpr double kMaxTimelineSeconds = 1e9;

// Whether `seconds` is a finite time within kMaxTimelineSeconds either way.
inline bool timelineTime(double seconds) {
    return std::isfinite(seconds) && std::fabs(seconds) <= kMaxTimelineSeconds;
}

// Whether `seconds` is a finite length from 0 to kMaxTimelineSeconds.
inline bool timelineLength(double seconds) {
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= kMaxTimelineSeconds;
}

} // namespace QZEdit
