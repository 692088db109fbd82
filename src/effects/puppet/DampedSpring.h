#pragma once

namespace Orvane {
namespace Core {

// A damped spring x'' = -(k/m)x - (c/m)x' solved in closed form, so the
// value at any elapsed time is exact and independent of how often it is
// sampled. Under-, critically and over-damped springs are all handled.
class DampedSpring {
public:
    DampedSpring(double initialValue, double initialVelocity, double stiffness, double damping, double mass);

    // Moves the spring to `seconds` after its start (any order).
    void advance(double seconds);
    double value() const { return mValue; }
    double velocity() const { return mVelocity; }
    double time() const { return mTime; }
    // Damping ratio c / (2 sqrt(k m)).
    double dampingRatio() const { return mZeta; }
    // True once the motion stays below kRestThreshold: for an oscillating
    // spring when its decaying envelope does, otherwise when the value does
    // while moving towards rest.
    bool hasConverged() const;

    static constexpr double kRestThreshold = 1e-3;

private:
    double mX0;
    double mV0;
    double mOmega;
    double mZeta;
    double mTime;
    double mValue;
    double mVelocity;
};

} // namespace Core
} // namespace Orvane
