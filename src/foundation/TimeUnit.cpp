/*
 * Converts and compares times in seconds, and keeps a time as seconds and frame together.
 * Conversions to frames or milliseconds round first and then pass through toFrame, which bounds
 * the result. TimeUnit does its arithmetic on the seconds and derives the frame again, so mFrame,
 * mFps and mSeconds must be changed together.
 */
#include "foundation/TimeUnit.h"

#include <cmath>
#include <limits>

namespace Orvane {
namespace Core {

namespace {
// A time on a frame boundary up to rounding noise belongs to that frame.
constexpr double kFrameNudge = 0.001;

// Non-finite or out-of-range products have no meaningful frame; keep the
// conversion defined instead of overflowing.
long long toFrame(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The bound is 2^63, one above the largest long long, which a double cannot hold exactly.
    // Hence >=: 2^63 itself would already overflow the cast.
    if (value >= 9.2233720368547758e18) {
        return std::numeric_limits<long long>::max();
    }
    if (value <= -9.2233720368547758e18) {
        return std::numeric_limits<long long>::min();
    }
    return static_cast<long long>(value);
}
} // namespace

bool JwSecondsIsValid(const double& s) {
    return !std::isnan(s);
}

bool JwSecondsIsMax(const double& s) {
    return s == std::numeric_limits<double>::max();
}

bool JwSecondsIsMin(const double& s) {
    return s == std::numeric_limits<double>::lowest();
}

int JwSecondsCompare(const double& a, const double& b) {
    const double d = a - b;
    if (std::fabs(d) < kSecondsTolerance) {
        return 0;
    }
    // A NaN difference fails both tests and ends up as -1.
    return d > 0 ? 1 : -1;
}

bool JwSecondsIsZero(const double& s, bool tolerant) {
    return tolerant ? JwSecondsEqual(s, 0.0, true) : s == 0.0;
}

bool JwSecondsEqual(const double& a, const double& b, bool tolerant) {
    return tolerant ? std::fabs(a - b) < kSecondsTolerance : a == b;
}

double JwSecondsGetMax(const double& a, const double& b) {
    return a > b ? a : b;
}

double JwSecondsGetMin(const double& a, const double& b) {
    return a < b ? a : b;
}

double JwSecondsClamp(const double& v, const double& lo, const double& hi) {
    // The upper bound is applied last, so hi wins if lo exceeds it. A NaN v fails the first
    // comparison and becomes lo.
    return JwSecondsGetMin(hi, JwSecondsGetMax(v, lo));
}

double JwSecondsMod(const double& a, const double& p, bool tolerant) {
    if (!tolerant) {
        return std::fmod(a, p);
    }
    // fmod keeps the sign of a, so p is added and the result reduced again: for a = -0.25 and p =
    // 1 the steps give -0.25, 0.75, 0.75.
    const double r = std::fmod(std::fmod(a, p) + p, p);
    // A remainder just under p is a multiple of p missed by rounding: 2.9999999 mod 1 leaves
    // 0.9999999, which becomes 0 instead of nearly a whole period.
    if (JwSecondsEqual(r, 0.0, true) || JwSecondsEqual(r, p, true)) {
        return 0.0;
    }
    return r;
}

bool JwSecondsGreaterThan(const double& a, const double& b, bool tolerant) {
    if (!tolerant) {
        return a > b;
    }
    const double d = a - b;
    return std::fabs(d) >= kSecondsTolerance && d > 0;
}

bool JwSecondsGEqualThan(const double& a, const double& b, bool tolerant) {
    if (!tolerant) {
        return a >= b;
    }
    const double d = a - b;
    return (std::fabs(d) >= kSecondsTolerance && d > 0) || std::fabs(d) < kSecondsTolerance;
}

bool JwSecondsLessThan(const double& a, const double& b, bool tolerant) {
    if (!tolerant) {
        return a < b;
    }
    const double d = a - b;
    return std::fabs(d) >= kSecondsTolerance && d < 0;
}

bool JwSecondsLEqualThan(const double& a, const double& b, bool tolerant) {
    if (!tolerant) {
        return a <= b;
    }
    const double d = a - b;
    return (std::fabs(d) >= kSecondsTolerance && d < 0) || std::fabs(d) < kSecondsTolerance;
}

double JwSecondsFromMilli(long long ms) {
    return static_cast<double>(ms) / 1000.0;
}

long long JwSeconds2Milli(const double& s) {
    // std::round rounds halves away from zero.
    return toFrame(std::round(s * 1000.0));
}

long long JwSeconds2Frames(const double& s, const double& fps, bool roundUp) {
    const double product = s * fps;
    // The nudge works against the rounding direction. 0.29 * 100 comes out slightly below 29, and
    // a bare floor would give 28; likewise a product slightly above 29 must not be raised to 30.
    return toFrame(roundUp ? std::ceil(product - kFrameNudge) : std::floor(product + kFrameNudge));
}

double JwSecondsFromFrames(long long frame, const double& fps) {
    return static_cast<double>(frame) / fps;
}

int64_t JwSecondsStep(const double& s) {
    using Limits = std::numeric_limits<int64_t>;
    if (std::isnan(s)) {
        return Limits::min();
    }
    const double step = std::round(s / kSecondsTolerance);
    // 9.2e18 lies a little below 2^63, so whatever passes both checks fits the cast.
    if (step >= 9.2e18) {
        return Limits::max();
    }
    if (step <= -9.2e18) {
        // One above the minimum, because the minimum itself marks NaN.
        return Limits::min() + 1;
    }
    return static_cast<int64_t>(step);
}

TimeUnit::TimeUnit() : mFrame(0), mFps(6000.0), mSeconds(0.0) {}

TimeUnit::TimeUnit(long long frame, double fps)
    : mFrame(frame), mFps(fps), mSeconds(JwSecondsFromFrames(frame, fps)) {}

TimeUnit::TimeUnit(double seconds, double fps)
    : mFrame(JwSeconds2Frames(seconds, fps, false)), mFps(fps), mSeconds(seconds) {}

void TimeUnit::set(long long frame, double fps) {
    mFrame = frame;
    mFps = fps;
    mSeconds = JwSecondsFromFrames(frame, fps);
}

void TimeUnit::setTime(double seconds) {
    mSeconds = seconds;
    mFrame = JwSeconds2Frames(seconds, mFps, false);
}

long long TimeUnit::frame(bool roundUp) const {
    // mFrame holds the rounded-down frame, so rounding up starts again from the seconds: 1.01 s at
    // 24 fps is 24.24 frames, giving 24 or 25.
    return roundUp ? JwSeconds2Frames(mSeconds, mFps, true) : mFrame;
}

long long TimeUnit::convertFrameByFps(double otherFps) const {
    // Uses the unrounded seconds, so the part of a frame that mFrame dropped still counts at the
    // other rate.
    return JwSeconds2Frames(mSeconds, otherFps, false);
}

bool TimeUnit::isZero() const {
    // Judged by the frame, not the seconds: 0.01 s at 24 fps is 0.24 of a frame and counts as
    // zero.
    return mFrame == 0 || mFps == 0.0;
}

TimeUnit& TimeUnit::operator+=(const TimeUnit& other) {
    // Adding seconds lets the operands have different rates; the left one's rate is kept. Parts of
    // a frame add up too: two halves make one frame.
    setTime(mSeconds + other.mSeconds);
    return *this;
}

TimeUnit& TimeUnit::operator-=(const TimeUnit& other) {
    setTime(mSeconds - other.mSeconds);
    return *this;
}

TimeUnit TimeUnit::operator+(const TimeUnit& other) const {
    return TimeUnit(mSeconds + other.mSeconds, mFps);
}

TimeUnit TimeUnit::operator-(const TimeUnit& other) const {
    return TimeUnit(mSeconds - other.mSeconds, mFps);
}

} // namespace Core
} // namespace Orvane
