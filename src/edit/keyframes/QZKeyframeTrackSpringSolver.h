// A damped spring that drives a keyframed property instead of its easing
// curves: from the time of the first keyframe the spring swings from 1
// towards rest at 0, and its position is the ratio between the first and
// the last keyframe's value, so the property starts at the last value and
// settles on the first.
//
// Not locked: the keyframe store reads it under its own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "edit/values/QZJWVariant.h"
#include "edit/values/QZJsonWriter.h"

namespace QZEdit {

class QZKeyframeManagerImpl;

class QZKeyframeTrackSpringSolver {
public:
    // The motion, integrated by fourth-order Runge-Kutta in 1 ms steps and
    // blended between the last two steps for the time in between. Every
    // call continues from the last whole step, so a run of calls ends where
    // one call to the same time does.
    class SpringSolver {
    public:
        // Raises stiffness and damping to at least 1 and the mass to at
        // least 0.1; non-finite values become those limits.
        SpringSolver(double k, double c, double m, double startPosition, double startVelocity);

        void init(double k, double c, double m, double startPosition, double startVelocity);
        // Back to the start state at time 0.
        void reset();
        void reset(double k, double c, double m);
        // The position at `seconds` (held to 0 to 3600 s); an earlier time
        // than the last whole step replays from the start.
        double solve(double seconds);
        bool hasConverged() const;
        double acceleration(double x, double v) const;

        static double squaredNorm(double value) { return value * value; }

    private:
        struct State {
            double x = 0.0;
            double v = 0.0;
        };
        State evaluate(const State& s) const;
        State evaluateWithDerivative(const State& s, double dt, const State& d) const;
        // One step of dt; the weighted derivative goes to `derivative`.
        State integrate(const State& s, double dt, State& derivative) const;
        static State interpolate(const State& a, const State& b, double alpha);

        double mK = 1.0;
        double mC = 1.0;
        double mM = 1.0;
        double mPositionThreshold = 0.0;
        double mVelocityThreshold = 0.0;
        double mAccelerationThreshold = 0.0;
        double mLastTime = 0.0;
        double mStartPosition = 0.0;
        double mStartVelocity = 0.0;
        double mPosition = 0.0;
        double mVelocity = 0.0;
        double mAcceleration = 0.0;
        bool mSolved = false;
        // Whole steps taken and the states after the last two of them.
        int64_t mSteps = 0;
        State mPrevious;
        State mCurrent;
    };

    static constexpr double kDefaultStiffness = 200.0;
    static constexpr double kDefaultDamping = 4.0;
    static constexpr double kDefaultMass = 1.0;

    explicit QZKeyframeTrackSpringSolver(QZKeyframeManagerImpl* manager);
    ~QZKeyframeTrackSpringSolver();
    QZKeyframeTrackSpringSolver(const QZKeyframeTrackSpringSolver&) = delete;
    QZKeyframeTrackSpringSolver& operator=(const QZKeyframeTrackSpringSolver&) = delete;

    // Takes the values as they are and restarts the spring. A mass of 0 or
    // less or a non-finite value is refused with a warning.
    bool set(double stiffness, double damping, double mass);
    const char* name() const { return "Spring Solver"; }
    bool supportCurrentTrack();
    // The value at a track millisecond. The caller holds the store's mutex
    // and the store has at least one keyframe.
    QZJWVariant read(int64_t ms);
    void toJson(QZJsonWriter& writer) const;
    // {"v": {"s", "d", "m"}}: members that are missing or not numbers keep
    // their current values.
    void fromJson(const rapidjson::Value& value, const std::string& owner = "Keyframes");

    double stiffness() const { return mStiffness; }
    double damping() const { return mDamping; }
    double mass() const { return mMass; }
    SpringSolver& spring() { return *mSpring; }

private:
    std::unique_ptr<SpringSolver> mSpring;
    double mStiffness = kDefaultStiffness;
    double mDamping = kDefaultDamping;
    double mMass = kDefaultMass;
    QZKeyframeManagerImpl* mManager;
};

} // namespace QZEdit
