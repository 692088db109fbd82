/*
 * Holds four floats that callers read and write directly, so the type itself keeps no relation
 * between them, such as unit length. Arithmetic is declared both as void methods and as operators;
 * the const operators return a new vector, and the compound ones return a reference so that they
 * can be chained. A Vec3 can be widened into this type and taken back out of it.
 */
#pragma once

#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

// Four-component float vector.
class Vec4 {
public:
    float x;
    float y;
    float z;
    float w;

    // The fourth component starts at zero too, not at one.
    Vec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    Vec4(float vx, float vy, float vz, float vw) : x(vx), y(vy), z(vz), w(vw) {}
    // A Vec3 has no fourth component, so the caller has to choose it.
    Vec4(const Vec3& v, float vw) : x(v.x), y(v.y), z(v.z), w(vw) {}
    Vec4(const Vec4& other) = default;
    Vec4& operator=(const Vec4& other) = default;

    void set(float vx, float vy, float vz, float vw) { x = vx; y = vy; z = vz; w = vw; }
    void setZero() { x = 0.0f; y = 0.0f; z = 0.0f; w = 0.0f; }
    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not (1, 2, 3).
    Vec3 getVec3() const { return Vec3(x, y, z); }

    bool isZero() const;
    // Equal when the squared distance is strictly below tolerance².
    bool operator==(const Vec4& v) const;
    bool operator!=(const Vec4& v) const;
    bool equal(const Vec4& v, float tolerance) const;

    void add(const Vec4& v);
    void add(float f);
    void sub(const Vec4& v);
    void sub(float f);
    void mult(const Vec4& v);
    void mult(float f);
    void divide(const Vec4& v);
    void divide(float f);
    Vec4 operator+(const Vec4& v) const;
    Vec4 operator+(float f) const;
    Vec4 operator-(const Vec4& v) const;
    Vec4 operator-(float f) const;
    Vec4 operator*(const Vec4& v) const;
    Vec4 operator*(float f) const;
    Vec4 operator/(const Vec4& v) const;
    Vec4 operator/(float f) const;
    Vec4& operator+=(const Vec4& v);
    Vec4& operator+=(float f);
    Vec4& operator-=(const Vec4& v);
    Vec4& operator-=(float f);
    Vec4& operator*=(const Vec4& v);
    Vec4& operator*=(float f);
    Vec4& operator/=(const Vec4& v);
    Vec4& operator/=(float f);

    Vec4 negate() const;
    Vec4 invert() const;
    float length() const;
    float lengthSquare() const;
    float distance(const Vec4& v) const;
    float dot(const Vec4& v) const;
    float lengthManhattan() const;
    void setLength(float len);
    void normalize();

    // Spherical interpolation; the result has unit length unless t is 0 or 1.
    static Vec4 lerp(Vec4 a, Vec4 b, float t);
};

} // namespace Core
} // namespace Orvane
