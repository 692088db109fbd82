#pragma once

#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

// Weights of a point relative to the triangle (a, b, c): p = w1·a + w2·b + w3·c.
class Barycentric {
public:
    float w1;
    float w2;
    float w3;

    Barycentric(float v1, float v2, float v3) : w1(v1), w2(v2), w3(v3) {}
    // Weights of p (of its projection onto the triangle's plane in 3D and 4D).
    Barycentric(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& p);
    Barycentric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p);
    Barycentric(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& p);
    Barycentric(const Color& a, const Color& b, const Color& c, const Color& p);
    Barycentric(const Barycentric& other) = default;
    Barycentric& operator=(const Barycentric& other) = default;

    // Closed: points on an edge or corner are inside.
    bool isInside() const;
    Vec2 interpolate(const Vec2& a, const Vec2& b, const Vec2& c) const;
    Vec3 interpolate(const Vec3& a, const Vec3& b, const Vec3& c) const;
    Vec4 interpolate(const Vec4& a, const Vec4& b, const Vec4& c) const;
    Color interpolate(const Color& a, const Color& b, const Color& c) const;

private:
    void setFromDots(float d00, float d11, float d01, float d02, float d12);
};

} // namespace Core
} // namespace Orvane
