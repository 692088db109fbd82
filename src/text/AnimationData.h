#pragma once

#include "foundation/Color.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// What all text animators add up to for one laid-out character at the
// current frame.
class AnimationData {
public:
    AnimationData();
    // Back to the defaults: no offset, scale 1, opacity 1, nil colours.
    void reset();

    Vec2 mAnchor;
    Vec2 mPosition;
    Vec2 mScale;
    // x: skew angle, y: angle of the skew axis, in degrees.
    Vec2 mSkew;
    float mRotation;
    float mOpacity;
    // Nil when no colour animation touched the character.
    Color mFillColor;
    Color mStrokeColor;
    // x before the character, y after it, in layout pixels.
    Vec2 mTracking;
    Vec2 mLineSpacing;
};

} // namespace Core
} // namespace Orvane
