#pragma once

#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

class Mat4;
class Euler;

// Rotation quaternion (x, y, z, w); radians except getRotationAngle (degrees).
class Quaternion {
public:
    float x;
    float y;
    float z;
    float w;

    Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    Quaternion(float qx, float qy, float qz) : x(qx), y(qy), z(qz), w(1.0f) {}
    Quaternion(float qx, float qy, float qz, float qw) : x(qx), y(qy), z(qz), w(qw) {}
    // The axis is not normalised.
    Quaternion(const Vec3& axis, float angle);
    Quaternion(const Vec3& from, const Vec3& to);
    Quaternion(const Quaternion& other) = default;
    Quaternion& operator=(const Quaternion& other) = default;

    // Exact comparison.
    bool operator==(const Quaternion& q) const;
    bool operator!=(const Quaternion& q) const;

    void set(float qx, float qy, float qz) { x = qx; y = qy; z = qz; }
    void set(float qx, float qy, float qz, float qw) { x = qx; y = qy; z = qz; w = qw; }
    // The axis is normalised first.
    void set(const Vec3& axis, float angle);
    void setWithDirection(const Vec3& from, const Vec3& to);
    void setWithMat4(const Mat4& m);
    void setWithEuler(const Euler& e);
    void setWithArray(const float* a, int i);
    void toArray(float* a, int i) const;

    void normalize();
    void conjugate();
    void setInverse();
    float getRotationAngle() const;
    Vec3 getRotationAxis() const;
    float dot(const Quaternion& q) const;
    float lengthSq() const;
    float length() const;

    // this ← a ⊗ b; a or b may be this.
    void multiplyQuaternions(const Quaternion& a, const Quaternion& b);
    void multiply(const Quaternion& q);
    void premultiply(const Quaternion& q);
    static Vec3 quaternionMulVec3(const Quaternion& q, const Vec3& v);

    void slerp(const Quaternion& qb, float t);
    static Quaternion lerp(const Quaternion& a, const Quaternion& b, float t);
};

// Spherical interpolation; internal linkage like the other Lerp helpers.
static inline Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return Quaternion::lerp(a, b, t);
}

} // namespace Core
} // namespace Orvane
