#pragma once

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class RenderLayer;

// Makes a point of a layer lag and overshoot with the layer's own motion: the
// layer's recent accelerations, seen at the point's arm about the anchor,
// act as a decaying sinusoidal torque that turns the point about the anchor.
class RubberizeEngine {
public:
    explicit RubberizeEngine(RenderLayer* layer);

    float frequency() const { return mFrequency; }
    float decay() const { return mDecay; }
    float amplitude() const { return mAmplitude; }
    // Each value is clamped to [kMinValue, kMaxValue].
    void setFrequency(float f);
    void setDecay(float d);
    void setAmplitude(float a);

    // The wobbled position of layer point (x, y) at the layer's current frame;
    // (x, y) itself for a layer that does not move.
    Vec2 rubberize(float x, float y);
    // The point turned about the layer's current anchor by -angle radians.
    Vec2 rubberize(const Vec2& point, float angle);

    static constexpr float kMinValue = 0.5f;
    static constexpr float kMaxValue = 9.0f;

private:
    RenderLayer* mLayer;
    float mFrequency;
    float mDecay;
    float mAmplitude;
};

} // namespace Core
} // namespace Orvane
