/*
 * Brings gains and fade lengths into range before they are stored, through one shared helper that
 * refuses non-finite numbers and clamps the rest, logging either case.
 */
#include "audio/TrackLevels.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"

namespace Orvane {
namespace Audio {

namespace {

bool holdToRange(double& value, double low, double high, const std::string& subject, const char* name) {
    // Tested before clamping, so infinity is refused rather than held to a bound, whereas a volume
    // of 20 becomes 16.
    if (!std::isfinite(value)) {
        Core::JWLogWarn("%s: %s %g refused, not a finite number", subject.c_str(), name, value);
        return false;
    }
    const double held = std::min(std::max(value, low), high);
    if (held != value) {
        Core::JWLogWarn("%s: %s %g held to %g", subject.c_str(), name, value, held);
        value = held;
    }
    return true;
}

} // namespace

bool holdTrackVolume(double& volume, const std::string& subject, const char* name) {
    return holdToRange(volume, kMinTrackVolume, kMaxTrackVolume, subject, name);
}

bool holdTrackFade(double& seconds, double length, const std::string& subject, const char* name) {
    // A negative or non-finite length counts as 0, which keeps the bounds in order.
    const double longest = std::isfinite(length) ? std::max(length, 0.0) : 0.0;
    return holdToRange(seconds, 0.0, longest, subject, name);
}

} // namespace Audio
} // namespace Orvane
