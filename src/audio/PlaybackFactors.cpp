/*
 * Brings playback factors into the allowed range, silently in one function and with a logged
 * warning in the other.
 */
#include "audio/PlaybackFactors.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"

namespace Orvane {
namespace Audio {

double clampedPlaybackFactor(double factor) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 1.
    if (!(factor > 0.0)) {
        return 1.0;
    }
    return std::min(std::max(factor, kMinPlaybackFactor), kMaxPlaybackFactor);
}

bool holdPlaybackFactor(double& factor, const std::string& subject, const char* name) {
    // Infinity is refused here, although clampedPlaybackFactor() alone would bring it to 16.
    if (!std::isfinite(factor) || factor <= 0.0) {
        Core::JWLogWarn("%s: %s %g refused, it must be a positive number", subject.c_str(), name, factor);
        return false;
    }
    if (!playbackFactorInRange(factor)) {
        const double held = clampedPlaybackFactor(factor);
        Core::JWLogWarn("%s: %s %g held to %g", subject.c_str(), name, factor, held);
        factor = held;
    }
    return true;
}

} // namespace Audio
} // namespace Orvane
