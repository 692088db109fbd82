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

// The shortest length but 0 (nothing shown): a track's or an effect's
// times are divided by it, and a shorter one would send them past any bound.
constexpr double kMinTimelineLength = 1e-3;

// Whether `seconds` is a length of 0 or from kMinTimelineLength to
// kMaxTimelineSeconds.
inline bool timelineLength(double seconds) {
    return seconds == 0.0 || (seconds >= kMinTimelineLength && seconds <= kMaxTimelineSeconds);
}

} // namespace QZEdit
