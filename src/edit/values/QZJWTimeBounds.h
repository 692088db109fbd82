#pragma once

#include <cmath>
#include <cstdint>

#include "audio/TimelineBounds.h"

namespace QZEdit {

// The furthest a time on a track, effect or keyframe may lie from 0, in
// seconds either way (the mixer's bound, 10^9 s).
constexpr double kMaxTimelineSeconds = Orvane::Audio::kMaxTimelineSeconds;

// Whether `seconds` is a finite time within kMaxTimelineSeconds either way.
inline bool timelineTime(double seconds) {
    return std::isfinite(seconds) && std::fabs(seconds) <= kMaxTimelineSeconds;
}

// Whether `seconds` is a finite length from 0 to kMaxTimelineSeconds.
inline bool timelineLength(double seconds) {
    return std::isfinite(seconds) && seconds >= 0.0 && seconds <= kMaxTimelineSeconds;
}

} // namespace QZEdit
