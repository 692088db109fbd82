/*
 * Declares a mutable 3D float vector with public components and no cached values. Named arithmetic
 * methods, getMin, getMax, clamp and the matrix and quaternion methods change the object, while
 * operators without assignment, negate, invert and floor return a new one. It can be built from a
 * Vec2 plus a z value and reduced to one again by dropping z.
 */
#pragma once

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// Forward declarations are enough here, since both types appear just as reference parameters;
// Vec3.cpp includes their headers.
class Mat4;
class Quaternion;

// Three-component float vector.
class Vec3 {
public:
    float x;
    float y;
    float z;

    Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    Vec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}
    // Explicit, so a lone float does not silently become a vector; otherwise v == 1.0f would
    // compile.
    explicit Vec3(float s) : x(s), y(s), z(s) {}
    Vec3(const Vec2& v, float vz) : x(v.x), y(v.y), z(vz) {}
    Vec3(const Vec3& other) = default;
    Vec3& operator=(const Vec3& other) = default;

    void set(const Vec2& v, float vz) { x = v.x; y = v.y; z = vz; }
    void set(float vx, float vy, float vz) { x = vx; y = vy; z = vz; }
    // 0 sets x, 1 sets y, any other index sets z.
    void set(int i, float v);
    void setZero() { x = 0.0f; y = 0.0f; z = 0.0f; }
    void fromArray(const float* a, int i);
    void toArray(float* a, int i) const;
    Vec2 getVec2() const { return Vec2(x, y); }

    bool isZero() const;
    bool operator==(const Vec3& v) const;
    bool operator!=(const Vec3& v) const;
    bool equal(const Vec3& v, float tolerance) const;

    void add(const Vec3& v);
    void add(float f);
    void sub(const Vec3& v);
    void sub(float f);
    void mult(const Vec3& v);
    void mult(float f);
    void divide(const Vec3& v);
    void divide(float f);
    Vec3 operator+(const Vec3& v) const;
    Vec3 operator+(float f) const;
    Vec3 operator-(const Vec3& v) const;
    Vec3 operator-(float f) const;
    Vec3 operator*(const Vec3& v) const;
    Vec3 operator*(float f) const;
    Vec3 operator/(const Vec3& v) const;
    Vec3 operator/(float f) const;
    Vec3& operator+=(const Vec3& v);
    Vec3& operator+=(float f);
    Vec3& operator-=(const Vec3& v);
    Vec3& operator-=(float f);
    Vec3& operator*=(const Vec3& v);
    Vec3& operator*=(float f);
    Vec3& operator/=(const Vec3& v);
    Vec3& operator/=(float f);

    int largestAbsComponent() const;
    float dot(const Vec3& v) const;
    Vec3 cross(const Vec3& v) const;
    // Radians.
    float angleBetween(const Vec3& v) const;
    float length() const;
    float lengthSquare() const;
    float distance(const Vec3& v) const;
    float distanceSquare(const Vec3& v) const;
    void setLength(float len);
    // A zero vector becomes (1, 0, 0), so the result has unit length even without a direction to
    // keep.
    void normalize();

    void setNegate();
    Vec3 negate() const;
    // Takes 1 / component on each axis, not a negation; a component of 0 gives infinity.
    void setInvert();
    Vec3 invert() const;
    // Overwrites this vector with a unit vector perpendicular to v; its previous value is not
    // used.
    void ortho(const Vec3& v);
    Vec3 rotationalDifference(const Vec3& v) const;

    // In place.
    void getMin(const Vec3& v);
    void getMax(const Vec3& v);
    void clamp(const Vec3& lo, const Vec3& hi);
    // Returns a copy rounded toward negative infinity, so -1.5 becomes -2.
    Vec3 floor() const;

    static Vec3 lerp(Vec3 a, Vec3 b, float t);

    // Matrix and quaternion operations.
    void applyMatrix4(const Mat4& m);
    void applyProjection(const Mat4& m);
    void transformDirection(const Mat4& m);
    void setFromMatrixColumn(const Mat4& m, int i);
    void setFromMatrixPosition(const Mat4& m);
    void applyQuaternion(const Quaternion& q);
};

} // namespace Core
} // namespace Orvane
