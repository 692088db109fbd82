/*
 * Turns a layer point about the layer's anchor by an angle summed from the layer's recent motion.
 * rubberize(x, y) samples the point in comp space frame by frame into the past, weights the motion
 * by a decaying sine and adds up the part that acts across the arm from the anchor. No motion is
 * stored between calls: the history is read anew from the layer each time.
 */
#include "effects/puppet/RubberizeEngine.h"

#include <algorithm>
#include <cmath>

#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

namespace {

constexpr float kTwoPi = 3.1415927f * 2.0f;
// Below these the motion or lever is taken as none.
constexpr float kMinArm = 0.01f;
constexpr float kMinAcceleration = 0.01f;
constexpr float kMinForce = 0.001f;
// Amplitude is measured down from this: a larger amplitude divides less.
constexpr float kAmplitudeCeiling = 9.5f;
// Seconds of history at decay 1.
constexpr float kHistorySeconds = 5.0f;

float clampValue(float v) {
    return std::min(RubberizeEngine::kMaxValue, std::max(RubberizeEngine::kMinValue, v));
}

Vec2 turn(const Vec3& anchor, const Vec3& local, float angle) {
    const float c = std::cos(-angle);
    const float s = std::sin(-angle);
    return Vec2(anchor.x + local.x * c - local.y * s, anchor.y + local.x * s + local.y * c);
}

} // namespace

RubberizeEngine::RubberizeEngine(RenderLayer* layer)
    : mLayer(layer), mFrequency(6.0f), mDecay(5.0f), mAmplitude(2.5f) {}

void RubberizeEngine::setFrequency(float f) {
    mFrequency = clampValue(f);
}

void RubberizeEngine::setDecay(float d) {
    mDecay = clampValue(d);
}

void RubberizeEngine::setAmplitude(float a) {
    // The upper clamp of 9 keeps kAmplitudeCeiling - mAmplitude at 0.5 or more, so the division in
    // rubberize cannot hit zero.
    mAmplitude = clampValue(a);
}

Vec2 RubberizeEngine::rubberize(float x, float y) {
    if (mLayer == nullptr || mLayer->parentComp() == nullptr) {
        return Vec2(x, y);
    }
    RenderLayer& layer = *mLayer;
    const double rate = layer.parentComp()->frameRate();
    const long long t0 = layer.currentLocalTime().frame();
    // By the end of this span the exponential has fallen to about e^-5, under 1%, whatever the
    // decay. Decay 5 at 30 frames per second gives 30 frames, decay 0.5 gives 300.
    const long long frames = static_cast<long long>(std::ceil(kHistorySeconds / mDecay * rate));
    const Vec3 anchor = layer.getAnchor(t0);
    const Vec3 point(x, y, 0.0f);
    const Vec3 local = point - anchor;
    auto toComp = [&layer](const Vec3& p, long long frame) {
        return layer.localPointToCompPoint(p, kCoordinateSystemAE, frame);
    };

    float angle = 0.0f;
    const Vec3 arm0 = toComp(point, t0) - toComp(anchor, t0);
    if (arm0.length() > kMinArm && frames > 0 && rate > 0.0) {
        const float omega = mFrequency * kTwoPi;
        Vec3 next = toComp(point, t0 + 1);
        for (long long i = t0; i > t0 - frames; --i) {
            const Vec3 cur = toComp(point, i);
            const Vec3 prev = toComp(point, i - 1);
            // After the first pass next equals cur, so this is the last one-frame step reversed: a
            // move of (4, 0) gives (-4, 0).
            const Vec3 acc = (next - cur) - (cur - prev);
            const float dt = static_cast<float>(static_cast<double>(t0 - i) / rate);
            if (acc.length() > kMinAcceleration) {
                const Vec3 force = acc * (std::sin(dt * omega) / std::exp(dt * mDecay));
                const Vec3 arm = cur - toComp(anchor, i);
                if (arm.length() > kMinForce && force.length() > kMinForce) {
                    Vec3 tangent(-arm.y, arm.x, 0.0f);
                    tangent.normalize();
                    // Only the force across the arm turns the point; the part along it drops out.
                    angle += tangent.dot(force);
                }
            }
            // Earlier samples stand in for the next one on purpose: the
            // wobble then follows velocities as well as accelerations.
            next = prev;
        }
        // Divides by the whole span, skipped frames included: amplitude 2.5 over 30 frames gives 7
        // * 30 = 210.
        angle /= (kAmplitudeCeiling - mAmplitude) * static_cast<float>(frames);
    }
    if (angle == 0.0f) {
        // Hands back the exact input; going through turn could round it.
        return Vec2(x, y);
    }
    return turn(anchor, local, angle);
}

Vec2 RubberizeEngine::rubberize(const Vec2& point, float angle) {
    if (mLayer == nullptr) {
        return point;
    }
    const Vec3 anchor = mLayer->getAnchor(mLayer->currentLocalTime().frame());
    return turn(anchor, Vec3(point.x, point.y, 0.0f) - anchor, angle);
}

} // namespace Core
} // namespace Orvane
