/*
 * Computes the value and velocity of a damped spring from its starting state. The constructor
 * reduces stiffness, damping and mass to a frequency and a damping ratio; advance() picks one of
 * three formulas by that ratio and stores the result, which hasConverged() then judges at the time
 * last given. Each advance() works from mX0 and mV0 again, so no error builds up between calls.
 */
#include "effects/puppet/DampedSpring.h"

#include <cmath>

namespace Orvane {
namespace Core {

DampedSpring::DampedSpring(double initialValue, double initialVelocity, double stiffness, double damping,
                           double mass)
    : mX0(initialValue), mV0(initialVelocity), mOmega(0.0), mZeta(0.0), mTime(0.0), mValue(initialValue),
      mVelocity(initialVelocity) {
    // A non-positive mass or stiffness has no oscillation to solve: the
    // spring is taken as already at rest.
    if (mass > 0.0 && stiffness > 0.0) {
        mOmega = std::sqrt(stiffness / mass);
        mZeta = damping / (2.0 * std::sqrt(stiffness * mass));
    } else {
        mX0 = 0.0;
        mV0 = 0.0;
        mValue = 0.0;
        mVelocity = 0.0;
    }
}

void DampedSpring::advance(double seconds) {
    mTime = seconds;
    const double t = seconds;
    const double w = mOmega;
    if (w == 0.0) {
        return;
    }
    if (mZeta < 1.0) {
        const double decay = mZeta * w;
        const double wd = w * std::sqrt(1.0 - mZeta * mZeta);
        // Fits the sine term to the starting velocity: at t = 0 the velocity below becomes b * wd
        // - decay * mX0, which is mV0.
        const double b = (mV0 + decay * mX0) / wd;
        const double e = std::exp(-decay * t);
        const double c = std::cos(wd * t);
        const double s = std::sin(wd * t);
        mValue = e * (mX0 * c + b * s);
        mVelocity = e * ((b * wd - decay * mX0) * c - (mX0 * wd + decay * b) * s);
    } else if (mZeta == 1.0) {
        const double b = mV0 + w * mX0;
        const double e = std::exp(-w * t);
        mValue = e * (mX0 + b * t);
        mVelocity = e * (b - w * (mX0 + b * t));
    } else {
        const double root = w * std::sqrt(mZeta * mZeta - 1.0);
        // With w = 1 and mZeta = 1.25, root is 0.75, r1 is -0.5 and r2 is -2: two pure decays, the
        // slower one being r1.
        const double r1 = -mZeta * w + root;
        const double r2 = -mZeta * w - root;
        const double c1 = (mV0 - r2 * mX0) / (r1 - r2);
        const double c2 = mX0 - c1;
        mValue = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        mVelocity = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    }
}

bool DampedSpring::hasConverged() const {
    if (mOmega == 0.0) {
        return true;
    }
    if (mZeta < 1.0) {
        const double decay = mZeta * mOmega;
        const double wd = mOmega * std::sqrt(1.0 - mZeta * mZeta);
        const double b = (mV0 + decay * mX0) / wd;
        const double envelope = std::sqrt(mX0 * mX0 + b * b) * std::exp(-decay * mTime);
        return envelope < kRestThreshold;
    }
    // The sign test rejects a small value that is moving away from rest, as just after crossing
    // zero.
    return std::fabs(mValue) < kRestThreshold && mValue * mVelocity <= 0.0;
}

} // namespace Core
} // namespace Orvane
