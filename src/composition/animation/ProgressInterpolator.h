#pragma once

#include <string>

namespace Orvane {
namespace Core {

// Easing kind of a keyframe. 0 to 31 are made by ProgressInterpolator::create;
// a custom curve (PathValueInterpolator) is outside this range.
enum ProgressInterpolatorType : int {
    ProgressInterpolatorTypeHold = 0,
    ProgressInterpolatorTypeLinear = 1,
    ProgressInterpolatorTypeQuadraticEaseIn = 2,
    ProgressInterpolatorTypeQuadraticEaseOut = 3,
    ProgressInterpolatorTypeQuadraticEaseInOut = 4,
    ProgressInterpolatorTypeCubicIn = 5,
    ProgressInterpolatorTypeCubicOut = 6,
    ProgressInterpolatorTypeCubicInOut = 7,
    ProgressInterpolatorTypeQuarticIn = 8,
    ProgressInterpolatorTypeQuarticOut = 9,
    ProgressInterpolatorTypeQuarticInOut = 10,
    ProgressInterpolatorTypeQuinticIn = 11,
    ProgressInterpolatorTypeQuinticOut = 12,
    ProgressInterpolatorTypeQuinticInOut = 13,
    ProgressInterpolatorTypeSineIn = 14,
    ProgressInterpolatorTypeSineOut = 15,
    ProgressInterpolatorTypeSineInOut = 16,
    ProgressInterpolatorTypeCircualIn = 17,
    ProgressInterpolatorTypeCircualOut = 18,
    ProgressInterpolatorTypeCircualInOut = 19,
    ProgressInterpolatorTypeExponentialIn = 20,
    ProgressInterpolatorTypeExponentialOut = 21,
    ProgressInterpolatorTypeExponentialInOut = 22,
    ProgressInterpolatorTypeElasticIn = 23,
    ProgressInterpolatorTypeElasticOut = 24,
    ProgressInterpolatorTypeElasticInOut = 25,
    ProgressInterpolatorTypeBackEaseIn = 26,
    ProgressInterpolatorTypeBackEaseOut = 27,
    ProgressInterpolatorTypeBackEaseInOut = 28,
    ProgressInterpolatorTypeBounceIn = 29,
    ProgressInterpolatorTypeBounceOut = 30,
    ProgressInterpolatorTypeBounceInOut = 31,
};

// Turns a linear progress between two keyframes into an eased progress. The
// base is the linear curve. Arithmetic is single precision; the progress is
// not clamped. Immutable after construction; owned by whoever made it.
class ProgressInterpolator {
public:
    ProgressInterpolator() = default;
    virtual ~ProgressInterpolator() = default;

    virtual float interpolate(float progress);

    // A new interpolator of kind 0 to 31 (bounce kinds with amplitude
    // 1.70158), owned by the caller; null for any other number.
    static ProgressInterpolator* create(ProgressInterpolatorType type);
    // The kind's name, "" for any other number.
    static std::string typeName(ProgressInterpolatorType type);
};

#define ORVANE_DECLARE_EASING(Name)                   \
    class Name : public ProgressInterpolator {        \
    public:                                           \
        float interpolate(float progress) override;   \
    };

ORVANE_DECLARE_EASING(HoldInterpolator)
ORVANE_DECLARE_EASING(QuadraticEaseInInterpolator)
ORVANE_DECLARE_EASING(QuadraticEaseOutInterpolator)
ORVANE_DECLARE_EASING(QuadraticEaseInOutInterpolator)
ORVANE_DECLARE_EASING(CubicInInterpolator)
ORVANE_DECLARE_EASING(CubicOutInterpolator)
ORVANE_DECLARE_EASING(CubicInOutInterpolator)
ORVANE_DECLARE_EASING(QuarticInInterpolator)
ORVANE_DECLARE_EASING(QuarticOutInterpolator)
ORVANE_DECLARE_EASING(QuarticInOutInterpolator)
ORVANE_DECLARE_EASING(QuinticInInterpolator)
ORVANE_DECLARE_EASING(QuinticOutInterpolator)
ORVANE_DECLARE_EASING(QuinticInOutInterpolator)
ORVANE_DECLARE_EASING(SineInInterpolator)
ORVANE_DECLARE_EASING(SineOutInterpolator)
ORVANE_DECLARE_EASING(SineInOutInterpolator)
ORVANE_DECLARE_EASING(CircualInInterpolator)
ORVANE_DECLARE_EASING(CircualOutInterpolator)
ORVANE_DECLARE_EASING(CircualInOutInterpolator)
ORVANE_DECLARE_EASING(ExponentialInInterpolator)
ORVANE_DECLARE_EASING(ExponentialOutInterpolator)
ORVANE_DECLARE_EASING(ExponentialInOutInterpolator)
ORVANE_DECLARE_EASING(ElasticInInterpolator)
ORVANE_DECLARE_EASING(ElasticOutInterpolator)
ORVANE_DECLARE_EASING(ElasticInOutInterpolator)
ORVANE_DECLARE_EASING(BackEaseInInterpolator)
ORVANE_DECLARE_EASING(BackEaseOutInterpolator)
ORVANE_DECLARE_EASING(BackEaseInOutInterpolator)

#undef ORVANE_DECLARE_EASING

// Bounce curves; a larger amplitude makes the bounces dip deeper.
class BounceInterpolator : public ProgressInterpolator {
protected:
    explicit BounceInterpolator(float amplitude) : mAmplitude(amplitude) {}
    float mAmplitude;
};

class BounceInInterpolator : public BounceInterpolator {
public:
    explicit BounceInInterpolator(float amplitude) : BounceInterpolator(amplitude) {}
    float interpolate(float progress) override;
};

class BounceOutInterpolator : public BounceInterpolator {
public:
    explicit BounceOutInterpolator(float amplitude) : BounceInterpolator(amplitude) {}
    float interpolate(float progress) override;
};

class BounceInOutInterpolator : public BounceInterpolator {
public:
    explicit BounceInOutInterpolator(float amplitude) : BounceInterpolator(amplitude) {}
    float interpolate(float progress) override;
};

// Bounce helpers with amplitude a: c at t == 1, else four parabolic arcs.
float easeOutBounceHelper_(float t, float c, float a);
float easeOutBounce(float t, float a);
float easeInBounce(float t, float a);
float easeInOutBounce(float t, float a);

} // namespace Core
} // namespace Orvane
