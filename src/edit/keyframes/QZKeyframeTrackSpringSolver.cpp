/*
 * Moves a damped spring towards 0 and uses its position as the ratio between the first and the
 * last keyframe's value. A read turns a track time into seconds since the first keyframe, steps
 * the motion on from where the last call left it and hands the position to Lerp. The step count
 * and the last two states persist between reads, so even a read changes the spring. Accepted
 * settings restart the motion.
 */
#include "edit/keyframes/QZKeyframeTrackSpringSolver.h"

#include <algorithm>
#include <cmath>

#include "edit/keyframes/QZKeyframeManagerImpl.h"
#include "edit/values/QZSkippedMember.h"
#include "edit/values/QZUtilTools.h"
#include "foundation/Log.h"

namespace QZEdit {

namespace {

constexpr double kStep = 0.001;
// Key times far apart must not make one frame integrate for hours.
constexpr double kLongestSeconds = 3600.0;

// Infinity would pass the comparison alone, so finiteness is tested too: infinity with a limit of
// 1 gives 1.
double atLeast(double value, double limit) {
    return std::isfinite(value) && value >= limit ? value : limit;
}

} // namespace

// ---- SpringSolver ----

QZKeyframeTrackSpringSolver::SpringSolver::SpringSolver(double k, double c, double m, double startPosition,
                                                        double startVelocity) {
    reset();
    init(atLeast(k, 1.0), atLeast(c, 1.0), atLeast(m, 0.1), startPosition, startVelocity);
}

// Leaves the clock and the step count alone, so callers run reset first. The thresholds scale with
// the start position: a start of 1 gives b = 0.0001 and limits of 0.00005, 0.0025 and 0.00000625.
void QZKeyframeTrackSpringSolver::SpringSolver::init(double k, double c, double m, double startPosition,
                                                     double startVelocity) {
    mK = k;
    mC = c;
    mM = m;
    const double b = startPosition * 0.0001;
    mPositionThreshold = b / 2.0;
    mVelocityThreshold = 25.0 * b;
    mAccelerationThreshold = 625.0 * b * b;
    mStartPosition = startPosition;
    mStartVelocity = startVelocity;
    mPosition = startPosition;
    mVelocity = startVelocity;
    mCurrent = State{startPosition, startVelocity};
    mPrevious = mCurrent;
}

// Keeps the constants and the start values but puts the position at 0; init has to follow to put
// the spring back at its start.
void QZKeyframeTrackSpringSolver::SpringSolver::reset() {
    mLastTime = 0.0;
    mPosition = 0.0;
    mVelocity = 0.0;
    mAcceleration = 0.0;
    mSolved = false;
    mSteps = 0;
    mPrevious = State{};
    mCurrent = State{};
}

void QZKeyframeTrackSpringSolver::SpringSolver::reset(double k, double c, double m) {
    reset();
    init(k, c, m, mStartPosition, mStartVelocity);
}

// Rest is at x = 0. With the default settings, x = 1 and v = 0 give -200, and the damping is weak
// enough that x swings below 0 before it settles.
double QZKeyframeTrackSpringSolver::SpringSolver::acceleration(double x, double v) const {
    return -(mK / mM) * x - (mC / mM) * v;
}

// The result is a derivative held in a State: its x is the velocity and its v the acceleration.
QZKeyframeTrackSpringSolver::SpringSolver::State
QZKeyframeTrackSpringSolver::SpringSolver::evaluate(const State& s) const {
    return State{s.v, acceleration(s.x, s.v)};
}

QZKeyframeTrackSpringSolver::SpringSolver::State
QZKeyframeTrackSpringSolver::SpringSolver::evaluateWithDerivative(const State& s, double dt,
                                                                  const State& d) const {
    const State moved{s.x + d.x * dt, s.v + d.v * dt};
    return State{moved.v, acceleration(moved.x, moved.v)};
}

QZKeyframeTrackSpringSolver::SpringSolver::State
QZKeyframeTrackSpringSolver::SpringSolver::integrate(const State& s, double dt, State& derivative) const {
    const State d1 = evaluate(s);
    const State d2 = evaluateWithDerivative(s, dt * 0.5, d1);
    const State d3 = evaluateWithDerivative(s, dt * 0.5, d2);
    const State d4 = evaluateWithDerivative(s, dt, d3);
    derivative.x = (d1.x + 2.0 * (d2.x + d3.x) + d4.x) * 0.16666666666666666;
    derivative.v = (d1.v + 2.0 * (d2.v + d3.v) + d4.v) * 0.16666666666666666;
    return State{s.x + dt * derivative.x, s.v + dt * derivative.v};
}

QZKeyframeTrackSpringSolver::SpringSolver::State
QZKeyframeTrackSpringSolver::SpringSolver::interpolate(const State& a, const State& b, double alpha) {
    return State{(1.0 - alpha) * a.x + alpha * b.x, (1.0 - alpha) * a.v + alpha * b.v};
}

double QZKeyframeTrackSpringSolver::SpringSolver::solve(double seconds) {
    mSolved = true;
    // NaN would pass through min and max, and its conversion to int64_t below is undefined.
    const double t = std::isnan(seconds) ? 0.0 : std::min(std::max(seconds, 0.0), kLongestSeconds);
    if (t == mLastTime) {
        return mPosition;
    }
    // Whole steps are counted from 0, not from the last call, so that calls
    // between whole milliseconds add no lag.
    const double steps = t / kStep;
    const int64_t whole = static_cast<int64_t>(std::floor(steps));
    // The steps can't run backwards, so an earlier step means a replay. Going back within one
    // millisecond, say from 2.7 to 2.2 ms, keeps whole at 2 and only blends anew.
    if (whole < mSteps) {
        reset();
        init(mK, mC, mM, mStartPosition, mStartVelocity);
    }
    while (mSteps < whole) {
        State derivative;
        mPrevious = mCurrent;
        mCurrent = integrate(mPrevious, kStep, derivative);
        mAcceleration = derivative.v;
        ++mSteps;
    }
    // At 2.5 ms two steps are done and the result lies halfway between the states after steps 1
    // and 2, so it trails the newest state by up to one step.
    const State blended = interpolate(mPrevious, mCurrent, steps - static_cast<double>(whole));
    mPosition = blended.x;
    mVelocity = blended.v;
    mLastTime = t;
    return mPosition;
}

// The last two limits apply to squares: a start of 1 needs a speed under 0.05. Before the first
// solve, or with a start of 0, the answer stays false.
bool QZKeyframeTrackSpringSolver::SpringSolver::hasConverged() const {
    return mSolved && std::fabs(mPosition) < mPositionThreshold &&
           squaredNorm(mVelocity) < mVelocityThreshold && squaredNorm(mAcceleration) < mAccelerationThreshold;
}

// ---- QZKeyframeTrackSpringSolver ----

QZKeyframeTrackSpringSolver::QZKeyframeTrackSpringSolver(QZKeyframeManagerImpl* manager)
    : mSpring(new SpringSolver(kDefaultStiffness, kDefaultDamping, kDefaultMass, 1.0, 0.0)),
      mManager(manager) {}

QZKeyframeTrackSpringSolver::~QZKeyframeTrackSpringSolver() = default;

bool QZKeyframeTrackSpringSolver::set(double stiffness, double damping, double mass) {
    // The acceleration divides by the mass; a non-finite value makes every
    // later position non-finite.
    if (!std::isfinite(stiffness) || !std::isfinite(damping) || !std::isfinite(mass) || mass <= 0.0) {
        Orvane::Core::JWLogWarn("Spring refused: stiffness %g, damping %g, mass %g", stiffness, damping,
                                mass);
        return false;
    }
    mStiffness = stiffness;
    mDamping = damping;
    mMass = mass;
    mSpring->reset(stiffness, damping, mass);
    return true;
}

// Goes through keyframeSize, which locks the store, so unlike read it must not be called with the
// store's mutex held.
bool QZKeyframeTrackSpringSolver::supportCurrentTrack() {
    return mManager != nullptr && mManager->keyframeSize() > 1;
}

QZJWVariant QZKeyframeTrackSpringSolver::read(int64_t ms) {
    const QZKeyframeManagerImpl::KeyframeMap& keyframes = mManager->internalKeyframes();
    if (keyframes.empty()) {
        return QZJWVariant();
    }
    // In double: keyframes at the ends of the int64 range must not overflow.
    const double since = static_cast<double>(ms) - static_cast<double>(keyframes.begin()->first);
    // Times before the first keyframe hold the start ratio. With the first keyframe at 1000 ms,
    // 1500 ms gives 0.5 s.
    const double seconds = since < 0.0 ? 0.0 : since / 1000.0;
    const double x = mSpring->solve(seconds);
    return QZUtilTools::Lerp(keyframes.begin()->second.value, keyframes.rbegin()->second.value,
                             static_cast<float>(x));
}

// The outer "d" holds the name and the inner "d" the damping; fromJson reads only the object under
// "v".
void QZKeyframeTrackSpringSolver::toJson(QZJsonWriter& writer) const {
    writer.StartObject();
    writer.Key("d");
    writer.String(name());
    writer.Key("v");
    writer.StartObject();
    writer.Key("s");
    writer.Double(mStiffness);
    writer.Key("d");
    writer.Double(mDamping);
    writer.Key("m");
    writer.Double(mMass);
    writer.EndObject();
    writer.EndObject();
}

void QZKeyframeTrackSpringSolver::fromJson(const rapidjson::Value& value, const std::string& owner) {
    // Starting from the current settings lets a partial object change just some of them. The three
    // are then accepted or refused together: a mass of 0 also discards a new stiffness.
    double stiffness = mStiffness;
    double damping = mDamping;
    double mass = mMass;
    if (value.IsObject()) {
        auto v = value.FindMember("v");
        if (v != value.MemberEnd() && !v->value.IsObject()) {
            warnSkippedMember(owner + " spring", "v", v->value, "an object");
        }
        if (v != value.MemberEnd() && v->value.IsObject()) {
            auto number = [&v, &owner](const char* key, double& out) {
                auto member = v->value.FindMember(key);
                if (member != v->value.MemberEnd() && member->value.IsNumber()) {
                    out = member->value.GetDouble();
                } else if (member != v->value.MemberEnd()) {
                    warnSkippedMember(owner + " spring", key, member->value, "a number");
                }
            };
            number("s", stiffness);
            number("d", damping);
            number("m", mass);
        }
    }
    set(stiffness, damping, mass);
}

} // namespace QZEdit
