#pragma once

#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

// a − b wrapped once into (−period/2, period/2].
float cyclicDifference(float a, float b, float period);

// Interpolation helpers; internal linkage, one copy per including file.
static inline float Lerp(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}

static inline int Lerp(int a, int b, float t) {
    return static_cast<int>(static_cast<float>(a) * (1.0f - t) + static_cast<float>(b) * t);
}

static inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return Vec3::lerp(a, b, t);
}

} // namespace Core
} // namespace Orvane
