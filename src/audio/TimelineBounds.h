#pragma once

namespace Orvane {
namespace Audio {

// The furthest a time on a timeline may lie from 0, in seconds either way:
// a composite holds at most 10^9 frames, and at its slowest rate, one frame
// a second, that is 10^9 seconds. Counted in samples at 192 kHz (or in
// microseconds) it still fits 64 bits many times over, where 1e18 seconds
// overflowed the mixer's sample counts.
constexpr double kMaxTimelineSeconds = 1e9;

} // namespace Audio
} // namespace Orvane
