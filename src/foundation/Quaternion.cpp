/*
 * Represents rotations as x, y, z, w, builds them from axes, directions, matrices or Euler angles,
 * and combines and interpolates them. The formulas for products, vector rotation and interpolation
 * expect unit length, which some builders ensure by normalizing and others leave to the caller.
 * Angles go in as radians, but getRotationAngle returns degrees.
 */
#include "foundation/Quaternion.h"

#include <cmath>

#include "foundation/Euler.h"
#include "foundation/Mat4.h"

namespace Orvane {
namespace Core {

namespace {
const float kQuatRadToDeg = 57.29578f;

// Element of row r, column c (both from 1), as in the usual mRC notation.
inline float quatElement(const Mat4& m, int r, int c) {
    return m.m[(c - 1) * 4 + (r - 1)];
}
} // namespace

// Expects a unit axis; set normalizes it first. A quarter turn about z gives (0, 0, 0.7071,
// 0.7071).
Quaternion::Quaternion(const Vec3& axis, float angle) {
    float h = angle * 0.5f;
    float s = std::sin(h);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
    w = std::cos(h);
}

Quaternion::Quaternion(const Vec3& from, const Vec3& to) : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {
    setWithDirection(from, to);
}

// Compares exactly, component by component. q and -q stand for the same rotation yet compare as
// different.
bool Quaternion::operator==(const Quaternion& q) const {
    return x == q.x && y == q.y && z == q.z && w == q.w;
}

bool Quaternion::operator!=(const Quaternion& q) const {
    return !(*this == q);
}

void Quaternion::set(const Vec3& axis, float angle) {
    Vec3 unit(axis);
    unit.normalize();
    *this = Quaternion(unit, angle);
}

// Both directions must be unit vectors. The cross product with 1 + dot as w is a multiple of the
// wanted quaternion, so normalizing replaces any trigonometry: x to y gives (0, 0, 1, 1), then (0,
// 0, 0.7071, 0.7071).
void Quaternion::setWithDirection(const Vec3& from, const Vec3& to) {
    float r = from.dot(to) + 1.0f;
    Vec3 axis;
    if (r < 1e-6f) {
        // Opposite directions: any axis perpendicular to from will do.
        r = 0.0f;
        // Keeps the larger of x and z in the axis, so it cannot become zero for a unit vector.
        if (std::fabs(from.x) > std::fabs(from.z)) {
            axis.set(-from.y, from.x, 0.0f);
        } else {
            axis.set(0.0f, -from.z, from.y);
        }
    } else {
        axis = from.cross(to);
    }
    set(axis.x, axis.y, axis.z, r);
    normalize();
}

// Expects a rotation without scale, which decompose arranges beforehand. Each branch takes its
// root from a component that is well away from zero, since the others are found by dividing by it.
void Quaternion::setWithMat4(const Mat4& m) {
    float m11 = quatElement(m, 1, 1), m12 = quatElement(m, 1, 2), m13 = quatElement(m, 1, 3);
    float m21 = quatElement(m, 2, 1), m22 = quatElement(m, 2, 2), m23 = quatElement(m, 2, 3);
    float m31 = quatElement(m, 3, 1), m32 = quatElement(m, 3, 2), m33 = quatElement(m, 3, 3);
    float tr = m11 + m22 + m33;
    // The trace is 4w² - 1, so here w is above 0.5. For the identity tr = 3, s = 0.25 and w = 1.
    if (tr > 0.0f) {
        float s = 0.5f / std::sqrt(tr + 1.0f);
        w = 0.25f / s;
        x = (m32 - m23) * s;
        y = (m13 - m31) * s;
        z = (m21 - m12) * s;
    } else if (m11 > m22 && m11 > m33) {
        float s = 2.0f * std::sqrt(1.0f + m11 - m22 - m33);
        w = (m32 - m23) / s;
        x = 0.25f * s;
        y = (m12 + m21) / s;
        z = (m13 + m31) / s;
    } else if (m22 > m33) {
        float s = 2.0f * std::sqrt(1.0f + m22 - m11 - m33);
        w = (m13 - m31) / s;
        x = (m12 + m21) / s;
        y = 0.25f * s;
        z = (m23 + m32) / s;
    } else {
        // A half turn about z has diagonal -1, -1, 1 and arrives here: s = 4, z = 1, w = 0.
        float s = 2.0f * std::sqrt(1.0f + m33 - m11 - m22);
        w = (m21 - m12) / s;
        x = (m13 + m31) / s;
        y = (m23 + m32) / s;
        z = 0.25f * s;
    }
}

void Quaternion::setWithEuler(const Euler& e) {
    float c1 = std::cos(e.x / 2.0f);
    float c2 = std::cos(e.y / 2.0f);
    float c3 = std::cos(e.z / 2.0f);
    float s1 = std::sin(e.x / 2.0f);
    float s2 = std::sin(e.y / 2.0f);
    float s3 = std::sin(e.z / 2.0f);
    // Signs of the second term of x, y, z and w for each order.
    static const float kSigns[7][4] = {
        {0.0f, 0.0f, 0.0f, 0.0f},    // Unset: unused
        {1.0f, -1.0f, 1.0f, -1.0f},  // XYZ
        {1.0f, 1.0f, -1.0f, -1.0f},  // YZX
        {-1.0f, 1.0f, 1.0f, -1.0f},  // ZXY
        {-1.0f, -1.0f, 1.0f, 1.0f},  // XZY
        {1.0f, -1.0f, -1.0f, 1.0f},  // YXZ
        {-1.0f, 1.0f, -1.0f, 1.0f},  // ZYX
    };
    int order = static_cast<int>(e.order);
    // An unset order gives all zeros, not the identity; Mat4::setWithQuaternion still turns that
    // into an identity matrix.
    if (order == Euler::Unset) {
        set(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    // Keeps the index inside kSigns; the quaternion stays unchanged.
    if (order < 0 || order > 6) {
        return;
    }
    // The second terms each hold two or more sines, so a turn about one axis comes out the same in
    // every order.
    const float* sg = kSigns[order];
    x = s1 * c2 * c3 + sg[0] * c1 * s2 * s3;
    y = c1 * s2 * c3 + sg[1] * s1 * c2 * s3;
    z = c1 * c2 * s3 + sg[2] * s1 * s2 * c3;
    w = c1 * c2 * c3 + sg[3] * s1 * s2 * s3;
}

void Quaternion::setWithArray(const float* a, int i) {
    x = a[i];
    y = a[i + 1];
    z = a[i + 2];
    w = a[i + 3];
}

void Quaternion::toArray(float* a, int i) const {
    a[i] = x;
    a[i + 1] = y;
    a[i + 2] = z;
    a[i + 3] = w;
}

void Quaternion::normalize() {
    float len = length();
    // Zero length has no direction to keep, so the identity avoids a division by zero.
    if (len == 0.0f) {
        set(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
    w *= inv;
}

void Quaternion::conjugate() {
    x = -x;
    y = -y;
    z = -z;
}

// Gives the reverse rotation at unit length, even when the input was longer or shorter.
void Quaternion::setInverse() {
    conjugate();
    normalize();
}

// w must lie within -1 to 1. A w of 0.7071 gives 90 degrees.
float Quaternion::getRotationAngle() const {
    return 2.0f * std::acos(w) * kQuatRadToDeg;
}

Vec3 Quaternion::getRotationAxis() const {
    float s2 = 1.0f - w * w;
    // Near no rotation the axis is undefined and s almost zero, so z is returned.
    if (s2 < 1e-6f) {
        return Vec3(0.0f, 0.0f, 1.0f);
    }
    float s = std::sqrt(s2);
    return Vec3(x / s, y / s, z / s);
}

float Quaternion::dot(const Quaternion& q) const {
    return x * q.x + y * q.y + z * q.z + w * q.w;
}

float Quaternion::lengthSq() const {
    return dot(*this);
}

float Quaternion::length() const {
    return std::sqrt(lengthSq());
}

// The rotation b applies first. Components are copied beforehand because multiply and premultiply
// pass this object as an input.
void Quaternion::multiplyQuaternions(const Quaternion& a, const Quaternion& b) {
    float ax = a.x, ay = a.y, az = a.z, aw = a.w;
    float bx = b.x, by = b.y, bz = b.z, bw = b.w;
    w = aw * bw - ax * bx - ay * by - az * bz;
    x = ax * bw + aw * bx + ay * bz - az * by;
    y = ay * bw + aw * by + az * bx - ax * bz;
    z = az * bw + aw * bz + ax * by - ay * bx;
}

void Quaternion::multiply(const Quaternion& q) {
    multiplyQuaternions(*this, q);
}

void Quaternion::premultiply(const Quaternion& q) {
    multiplyQuaternions(q, *this);
}

// Expands q·v·q⁻¹ into two cross products, valid for unit q.
Vec3 Quaternion::quaternionMulVec3(const Quaternion& q, const Vec3& v) {
    Vec3 u(q.x, q.y, q.z);
    Vec3 t = u.cross(v);
    return v + (t * q.w + u.cross(t)) * 2.0f;
}

void Quaternion::slerp(const Quaternion& qb, float t) {
    if (t == 1.0f) {
        *this = qb;
        return;
    }
    if (t == 0.0f) {
        return;
    }
    // From here this object holds the target, negated if the dot product is negative, so the path
    // takes the shorter arc.
    const Quaternion qa(*this);
    float c = qa.dot(qb);
    if (c < 0.0f) {
        set(-qb.x, -qb.y, -qb.z, -qb.w);
        c = -c;
    } else {
        *this = qb;
    }
    // Also catches rounding above 1, which would put a negative number under the root.
    if (static_cast<double>(c) >= 1.0) {
        *this = qa;
        return;
    }
    float sh = std::sqrt(1.0f - c * c);
    // Avoids dividing by a tiny sine; the ends are so close that their midpoint is used whatever t
    // is.
    if (std::fabs(static_cast<double>(sh)) < 0.001) {
        set(0.5f * (qa.x + x), 0.5f * (qa.y + y), 0.5f * (qa.z + z), 0.5f * (qa.w + w));
        return;
    }
    float h = std::atan2(sh, c);
    // Halfway through a quarter turn both weights are 0.3827 / 0.7071 = 0.5412.
    float ra = std::sin((1.0f - t) * h) / sh;
    float rb = std::sin(t * h) / sh;
    set(ra * qa.x + rb * x, ra * qa.y + rb * y, ra * qa.z + rb * z, ra * qa.w + rb * w);
}

// Interpolates along the arc through slerp, despite the name, and leaves both inputs unchanged.
Quaternion Quaternion::lerp(const Quaternion& a, const Quaternion& b, float t) {
    if (a == b) {
        return a;
    }
    Quaternion result(a);
    result.slerp(b, t);
    return result;
}

} // namespace Core
} // namespace Orvane
