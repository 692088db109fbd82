/*
 * Maps linear progress to eased progress, with one small stateless or nearly stateless class for
 * each curve. A caller picks a curve by its type through create() and then calls the virtual
 * interpolate() with progress from 0 to 1. The curves start at 0 and end at 1, up to float
 * rounding, though the elastic and back kinds leave that range on the way. The bounce classes
 * share free helper functions and differ only in how they mirror or join them.
 */
#include "composition/animation/ProgressInterpolator.h"

#include <cmath>

namespace Orvane {
namespace Core {

namespace {

// One unit in the last place below the float nearest to pi/2; the sine and
// elastic curves are defined with it.
constexpr float kHalfPi = 1.57079625f;
// The float nearest to pi.
constexpr float kPi = 3.14159274f;
// Amplitude given to the bounce kinds by create().
constexpr float kBounceAmplitude = 1.70158f;

// The bounce is a run of parabolas with factor 7.5625, which is (11/4) squared, so the first
// reaches 1 at 4/11. The first three values are where the arcs meet, the other three the midpoints
// of the later arcs.
constexpr float kBounce1 = 4.0f / 11.0f;
constexpr float kBounce2 = 8.0f / 11.0f;
constexpr float kBounce3 = 10.0f / 11.0f;
constexpr float kBounceMid1 = 6.0f / 11.0f;
constexpr float kBounceMid2 = 9.0f / 11.0f;
constexpr float kBounceMid3 = 21.0f / 22.0f;

float pow2(float e) {
    return std::pow(2.0f, e);
}

// typeName indexes this table by the enum's numeric value, so the entries must stay in the enum's
// order.
const char* const kTypeNames[] = {
    "Hold",           "Linear",          "QuadraticEaseIn",   "QuadraticEaseOut", "QuadraticEaseInOut",
    "CubicIn",        "CubicOut",        "CubicInOut",        "QuarticIn",        "QuarticOut",
    "QuarticInOut",   "QuinticIn",       "QuinticOut",        "QuinticInOut",     "SineIn",
    "SineOut",        "SineInOut",       "CircualIn",         "CircualOut",       "CircualInOut",
    "ExponentialIn",  "ExponentialOut",  "ExponentialInOut",  "ElasticIn",        "ElasticOut",
    "ElasticInOut",   "BackEaseIn",      "BackEaseOut",       "BackEaseInOut",    "BounceIn",
    "BounceOut",      "BounceInOut",
};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

} // namespace

// The base class is itself the linear curve, which is why create() returns a plain one for that
// type.
float ProgressInterpolator::interpolate(float progress) {
    return progress;
}

// The caller owns the new object. A number that matches no case gives null.
ProgressInterpolator* ProgressInterpolator::create(ProgressInterpolatorType type) {
    switch (type) {
    case ProgressInterpolatorTypeHold: return new HoldInterpolator();
    case ProgressInterpolatorTypeLinear: return new ProgressInterpolator();
    case ProgressInterpolatorTypeQuadraticEaseIn: return new QuadraticEaseInInterpolator();
    case ProgressInterpolatorTypeQuadraticEaseOut: return new QuadraticEaseOutInterpolator();
    case ProgressInterpolatorTypeQuadraticEaseInOut: return new QuadraticEaseInOutInterpolator();
    case ProgressInterpolatorTypeCubicIn: return new CubicInInterpolator();
    case ProgressInterpolatorTypeCubicOut: return new CubicOutInterpolator();
    case ProgressInterpolatorTypeCubicInOut: return new CubicInOutInterpolator();
    case ProgressInterpolatorTypeQuarticIn: return new QuarticInInterpolator();
    case ProgressInterpolatorTypeQuarticOut: return new QuarticOutInterpolator();
    case ProgressInterpolatorTypeQuarticInOut: return new QuarticInOutInterpolator();
    case ProgressInterpolatorTypeQuinticIn: return new QuinticInInterpolator();
    case ProgressInterpolatorTypeQuinticOut: return new QuinticOutInterpolator();
    case ProgressInterpolatorTypeQuinticInOut: return new QuinticInOutInterpolator();
    case ProgressInterpolatorTypeSineIn: return new SineInInterpolator();
    case ProgressInterpolatorTypeSineOut: return new SineOutInterpolator();
    case ProgressInterpolatorTypeSineInOut: return new SineInOutInterpolator();
    case ProgressInterpolatorTypeCircualIn: return new CircualInInterpolator();
    case ProgressInterpolatorTypeCircualOut: return new CircualOutInterpolator();
    case ProgressInterpolatorTypeCircualInOut: return new CircualInOutInterpolator();
    case ProgressInterpolatorTypeExponentialIn: return new ExponentialInInterpolator();
    case ProgressInterpolatorTypeExponentialOut: return new ExponentialOutInterpolator();
    case ProgressInterpolatorTypeExponentialInOut: return new ExponentialInOutInterpolator();
    case ProgressInterpolatorTypeElasticIn: return new ElasticInInterpolator();
    case ProgressInterpolatorTypeElasticOut: return new ElasticOutInterpolator();
    case ProgressInterpolatorTypeElasticInOut: return new ElasticInOutInterpolator();
    case ProgressInterpolatorTypeBackEaseIn: return new BackEaseInInterpolator();
    case ProgressInterpolatorTypeBackEaseOut: return new BackEaseOutInterpolator();
    case ProgressInterpolatorTypeBackEaseInOut: return new BackEaseInOutInterpolator();
    case ProgressInterpolatorTypeBounceIn: return new BounceInInterpolator(kBounceAmplitude);
    case ProgressInterpolatorTypeBounceOut: return new BounceOutInterpolator(kBounceAmplitude);
    case ProgressInterpolatorTypeBounceInOut: return new BounceInOutInterpolator(kBounceAmplitude);
    }
    return nullptr;
}

std::string ProgressInterpolator::typeName(ProgressInterpolatorType type) {
    const int index = static_cast<int>(type);
    // The range check keeps a number cast to the enum from reading outside the table; it gets an
    // empty string.
    if (index < 0 || index >= kTypeCount) {
        return std::string();
    }
    return kTypeNames[index];
}

float HoldInterpolator::interpolate(float x) {
    // Stays at 0 for the whole span and jumps at the very end.
    return x < 1.0f ? 0.0f : 1.0f;
}

float QuadraticEaseInInterpolator::interpolate(float x) {
    return x * x;
}

float QuadraticEaseOutInterpolator::interpolate(float x) {
    // Equals 1 - (1 - x)^2, the ease-in turned around: 0.5 gives 0.75.
    return -(x * (x - 2.0f));
}

float QuadraticEaseInOutInterpolator::interpolate(float x) {
    if (static_cast<double>(x) < 0.5) {
        return 2.0f * x * x;
    }
    // Both halves give 0.5 at x = 0.5, so the curve has no step there.
    return -2.0f * x * x + 4.0f * x - 1.0f;
}

float CubicInInterpolator::interpolate(float x) {
    return x * x * x;
}

float CubicOutInterpolator::interpolate(float x) {
    // Shifted to run from -1 to 0, so the cube climbs to 0 and adding 1 ends the curve at 1; 0.5
    // gives 0.875.
    const float f = x - 1.0f;
    return f * f * f + 1.0f;
}

float CubicInOutInterpolator::interpolate(float x) {
    if (x < 0.5f) {
        return 4.0f * x * x * x;
    }
    // Runs from -1 to 0 over the second half: x = 0.75 gives f = -0.5 and a result of 0.9375.
    const float f = 2.0f * x - 2.0f;
    return 0.5f * f * f * f + 1.0f;
}

float QuarticInInterpolator::interpolate(float x) {
    return x * x * x * x;
}

float QuarticOutInterpolator::interpolate(float x) {
    const float f = x - 1.0f;
    // A fourth power would lose the sign of f, so one factor is turned round to keep the product
    // negative: 0.5 gives 1 - 0.0625 = 0.9375.
    return f * f * f * (1.0f - x) + 1.0f;
}

float QuarticInOutInterpolator::interpolate(float x) {
    if (x < 0.5f) {
        return 8.0f * x * x * x * x;
    }
    const float f = x - 1.0f;
    // The even power needs the negative factor; at x = 0.5 it gives 1 - 8 * 0.0625 = 0.5, meeting
    // the first half.
    return -8.0f * f * f * f * f + 1.0f;
}

float QuinticInInterpolator::interpolate(float x) {
    return x * x * x * x * x;
}

float QuinticOutInterpolator::interpolate(float x) {
    const float f = x - 1.0f;
    return f * f * f * f * f + 1.0f;
}

float QuinticInOutInterpolator::interpolate(float x) {
    if (x < 0.5f) {
        return 16.0f * x * x * x * x * x;
    }
    const float f = 2.0f * x - 2.0f;
    return 0.5f * f * f * f * f * f + 1.0f;
}

float SineInInterpolator::interpolate(float x) {
    // Uses the quarter wave from -pi/2 to 0, raised by 1, which starts flat and ends steep.
    return std::sin((x - 1.0f) * kHalfPi) + 1.0f;
}

float SineOutInterpolator::interpolate(float x) {
    return std::sin(x * kHalfPi);
}

float SineInOutInterpolator::interpolate(float x) {
    return 0.5f * (1.0f - std::cos(x * kPi));
}

float CircualInInterpolator::interpolate(float x) {
    // A quarter circle: 0.6 gives 1 - 0.8 = 0.2. Progress beyond 1 makes the root's argument
    // negative and the result NaN.
    return 1.0f - std::sqrt(1.0f - x * x);
}

float CircualOutInterpolator::interpolate(float x) {
    // Progress below 0 gives NaN here; 0.4 gives the root of 0.64, which is 0.8.
    return std::sqrt((2.0f - x) * x);
}

float CircualInOutInterpolator::interpolate(float x) {
    if (x < 0.5f) {
        return 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * (x * x)));
    }
    // The product under the root goes from 0 at x = 0.5 to 1 at x = 1, so this half runs from 0.5
    // to 1; x = 0.7 gives 0.9.
    return 0.5f * (std::sqrt(-(2.0f * x - 3.0f) * (2.0f * x - 1.0f)) + 1.0f);
}

float ExponentialInInterpolator::interpolate(float x) {
    // The formula alone would start at 2^-10, about 0.001, so the exact 0 is answered separately.
    if (x == 0.0f) {
        return x;
    }
    return pow2(10.0f * (x - 1.0f));
}

float ExponentialOutInterpolator::interpolate(float x) {
    // Likewise the formula would stop at about 0.999 instead of 1.
    if (x == 1.0f) {
        return x;
    }
    return 1.0f - pow2(-10.0f * x);
}

float ExponentialInOutInterpolator::interpolate(float x) {
    if (x == 0.0f || x == 1.0f) {
        return x;
    }
    if (x < 0.5f) {
        return 0.5f * pow2(20.0f * x - 10.0f);
    }
    return -0.5f * pow2(-20.0f * x + 10.0f) + 1.0f;
}

float ElasticInInterpolator::interpolate(float x) {
    // The wave makes thirteen quarter turns and ends on a crest, so the result ends at 1, while
    // the power of two grows its swings from about 0.001. It dips below 0 on the way.
    return std::sin((13.0f * kHalfPi) * x) * pow2(10.0f * (x - 1.0f));
}

float ElasticOutInterpolator::interpolate(float x) {
    // At 0 the sine is -1 and cancels the added 1; at 1 it is about 0. In between the fading
    // swings pass above 1.
    return std::sin((-13.0f * kHalfPi) * (x + 1.0f)) * pow2(-10.0f * x) + 1.0f;
}

float ElasticInOutInterpolator::interpolate(float x) {
    if (x < 0.5f) {
        return 0.5f * std::sin((13.0f * kHalfPi) * (2.0f * x)) * pow2(10.0f * (2.0f * x - 1.0f));
    }
    return 0.5f * (std::sin((-13.0f * kHalfPi) * ((2.0f * x - 1.0f) + 1.0f)) * pow2(-10.0f * (2.0f * x - 1.0f)) +
                   2.0f);
}

float BackEaseInInterpolator::interpolate(float x) {
    // The sine term pulls the curve back below 0 first: 0.5 gives 0.125 - 0.5 = -0.375.
    return x * x * x - x * std::sin(x * kPi);
}

float BackEaseOutInterpolator::interpolate(float x) {
    // The ease-in mirrored in both axes, so it overshoots instead: 0.5 gives 1.375.
    const float f = 1.0f - x;
    return 1.0f - (f * f * f - f * std::sin(f * kPi));
}

float BackEaseInOutInterpolator::interpolate(float x) {
    if (x < 0.5f) {
        const float f = 2.0f * x;
        return 0.5f * (f * f * f - f * std::sin(f * kPi));
    }
    // Runs from 1 down to 0 over the second half: x = 0.75 gives f = 0.5 and a result of 1.1875.
    const float f = 1.0f - (2.0f * x - 1.0f);
    return 0.5f * (1.0f - (f * f * f - f * std::sin(f * kPi))) + 0.5f;
}

// Here t is progress, c the final value and a the depth of the dips after the first landing. The
// first arc ignores a. Later arcs touch c where they meet and dip between: with c = 1 and a =
// 1.70158, the lowest point at t = 6/11 is 1 - 1.70158 * 0.25, about 0.575.
float easeOutBounceHelper_(float t, float c, float a) {
    if (t == 1.0f) {
        return c;
    }
    if (t < kBounce1) {
        return c * (7.5625f * t * t);
    }
    if (t < kBounce2) {
        const float s = t - kBounceMid1;
        return -a * (1.0f - (7.5625f * s * s + 0.75f)) + c;
    }
    if (t < kBounce3) {
        const float s = t - kBounceMid2;
        return -a * (1.0f - (7.5625f * s * s + 0.9375f)) + c;
    }
    const float s = t - kBounceMid3;
    return -a * (1.0f - (7.5625f * s * s + 0.984375f)) + c;
}

float easeOutBounce(float t, float a) {
    return easeOutBounceHelper_(t, 1.0f, a);
}

float easeInBounce(float t, float a) {
    // The ease-out run backwards and upside down; t = 0 reaches the helper as 1 and so gives
    // exactly 0.
    return 1.0f - easeOutBounceHelper_(1.0f - t, 1.0f, a);
}

float easeInOutBounce(float t, float a) {
    if (t < 0.5f) {
        // Each half plays a whole bounce at double speed and half height: t = 0.25 takes the
        // ease-in at 0.5, about 0.399, and gives about 0.199.
        return easeInBounce(2.0f * t, a) / 2.0f;
    }
    if (t == 1.0f) {
        return 1.0f;
    }
    return easeOutBounce(2.0f * t - 1.0f, a) / 2.0f + 0.5f;
}

float BounceInInterpolator::interpolate(float x) {
    return easeInBounce(x, mAmplitude);
}

float BounceOutInterpolator::interpolate(float x) {
    return easeOutBounce(x, mAmplitude);
}

float BounceInOutInterpolator::interpolate(float x) {
    return easeInOutBounce(x, mAmplitude);
}

} // namespace Core
} // namespace Orvane
