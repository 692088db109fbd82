#pragma once

#include <cstdint>

namespace Orvane {
namespace Core {

// Tolerance of every tolerant seconds comparison: the single-precision value
// nearest to 1e-6, widened to double. Within tolerance means abs(a - b) < it.
constexpr double kSecondsTolerance = static_cast<double>(1e-6f);

// Seconds helpers. Time arguments are plain seconds; `tolerant` selects the
// comparison within kSecondsTolerance.
bool JwSecondsIsValid(const double& s);
bool JwSecondsIsMax(const double& s);
bool JwSecondsIsMin(const double& s);
int JwSecondsCompare(const double& a, const double& b);
bool JwSecondsIsZero(const double& s, bool tolerant);
bool JwSecondsEqual(const double& a, const double& b, bool tolerant);
double JwSecondsGetMax(const double& a, const double& b);
double JwSecondsGetMin(const double& a, const double& b);
double JwSecondsClamp(const double& v, const double& lo, const double& hi);
double JwSecondsMod(const double& a, const double& p, bool tolerant);
bool JwSecondsGreaterThan(const double& a, const double& b, bool tolerant);
bool JwSecondsGEqualThan(const double& a, const double& b, bool tolerant);
bool JwSecondsLessThan(const double& a, const double& b, bool tolerant);
bool JwSecondsLEqualThan(const double& a, const double& b, bool tolerant);
double JwSecondsFromMilli(long long ms);
long long JwSeconds2Milli(const double& s);
long long JwSeconds2Frames(const double& s, const double& fps, bool roundUp);
double JwSecondsFromFrames(long long frame, const double& fps);
// The kSecondsTolerance step a time lies in (rounded to the nearest), to
// know a time met before: times within tolerance of each other mostly share
// one. Times past the steps of 64 bits share the end ones, NaN has its own.
int64_t JwSecondsStep(const double& s);

// One time held both as a frame number at a frame rate and as seconds.
// Given a frame, seconds = frame / fps exactly; given seconds, the frame is
// floor(seconds * fps + 0.001) and the seconds are kept unrounded.
class TimeUnit {
public:
    TimeUnit();
    TimeUnit(long long frame, double fps);
    TimeUnit(double seconds, double fps);

    void set(long long frame, double fps);
    void setTime(double seconds);

    double fps() const { return mFps; }
    long long frame(bool roundUp = false) const;
    long long convertFrameByFps(double otherFps) const;
    double seconds() const { return mSeconds; }
    bool isZero() const;

    TimeUnit& operator+=(const TimeUnit& other);
    TimeUnit& operator-=(const TimeUnit& other);
    TimeUnit operator+(const TimeUnit& other) const;
    TimeUnit operator-(const TimeUnit& other) const;

private:
    long long mFrame;
    double mFps;
    double mSeconds;
};

} // namespace Core
} // namespace Orvane
