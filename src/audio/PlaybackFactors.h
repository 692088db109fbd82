#pragma once

#include <string>

namespace Orvane {
namespace Audio {

// The speed and pitch a track's sound plays at, each a factor of the
// source's. Outside 1/16 to 16 the chain's work per block grows without
// use: the tempo stage runs at speed / pitch (1/256 to 256 here), and the
// pitch resampler reads pitch source samples per output sample.
constexpr double kMinPlaybackFactor = 1.0 / 16.0;
constexpr double kMaxPlaybackFactor = 16.0;

// A finite factor within the range.
inline bool playbackFactorInRange(double factor) {
    return factor >= kMinPlaybackFactor && factor <= kMaxPlaybackFactor;
}

// Any positive factor brought to the nearest bound (infinity to the upper);
// 0, negative values and NaN give 1.
double clampedPlaybackFactor(double factor);

// Holds `factor` to the range for an entry point that keeps what it is
// given: a value outside is logged as "<subject>: <name> <value> held to
// <bound>". Answers false, changing nothing, for a value that is not a
// positive finite number, logged as "<subject>: <name> <value> refused, it
// must be a positive number".
bool holdPlaybackFactor(double& factor, const std::string& subject, const char* name);

} // namespace Audio
} // namespace Orvane
