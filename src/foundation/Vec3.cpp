/*
 * Implements 3D float vector maths and the application of matrices and quaternions to a vector.
 * Compound operators forward to the named in-place methods. The matrix methods let Mat4 compute a
 * result and store it back in this vector, while quaternion rotation is expanded here by hand.
 * normalize goes through setLength, so ortho and transformDirection inherit its rule for zero
 * vectors. Angles are in radians, unlike the degrees of Vec2.
 */
#include "foundation/Vec3.h"

#include <cmath>

#include "foundation/Mat4.h"
#include "foundation/MathUtils.h"
#include "foundation/Quaternion.h"

namespace Orvane {
namespace Core {

namespace {
const float kVec3Epsilon = 1e-6f;
// Period of rotationalDifference: angles of 3D rotations are in radians.
const float kFullTurn = 6.2831855f;
} // namespace

void Vec3::set(int i, float v) {
    if (i == 0) {
        x = v;
    } else if (i == 1) {
        y = v;
    } else {
        z = v;
    }
}

// The array must be non-null and hold elements i to i + 2.
void Vec3::fromArray(const float* a, int i) {
    x = a[i];
    y = a[i + 1];
    z = a[i + 2];
}

void Vec3::toArray(float* a, int i) const {
    a[i] = x;
    a[i + 1] = y;
    a[i + 2] = z;
}

bool Vec3::isZero() const {
    return x == 0.0f && y == 0.0f && z == 0.0f;
}

bool Vec3::operator==(const Vec3& v) const { return equal(v, kVec3Epsilon); }
bool Vec3::operator!=(const Vec3& v) const { return !(*this == v); }

// Each axis is tested on its own and the limit is included, so the accepted region is a cube, not
// a sphere.
bool Vec3::equal(const Vec3& v, float tolerance) const {
    return std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance &&
           std::fabs(v.z - z) <= tolerance;
}

void Vec3::add(const Vec3& v) { x += v.x; y += v.y; z += v.z; }
void Vec3::add(float f) { x += f; y += f; z += f; }
void Vec3::sub(const Vec3& v) { x -= v.x; y -= v.y; z -= v.z; }
void Vec3::sub(float f) { x -= f; y -= f; z -= f; }
void Vec3::mult(const Vec3& v) { x *= v.x; y *= v.y; z *= v.z; }
void Vec3::mult(float f) { x *= f; y *= f; z *= f; }
void Vec3::divide(const Vec3& v) { x /= v.x; y /= v.y; z /= v.z; }
void Vec3::divide(float f) { x /= f; y /= f; z /= f; }

Vec3 Vec3::operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
Vec3 Vec3::operator+(float f) const { return Vec3(x + f, y + f, z + f); }
Vec3 Vec3::operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
Vec3 Vec3::operator-(float f) const { return Vec3(x - f, y - f, z - f); }
Vec3 Vec3::operator*(const Vec3& v) const { return Vec3(x * v.x, y * v.y, z * v.z); }
Vec3 Vec3::operator*(float f) const { return Vec3(x * f, y * f, z * f); }
Vec3 Vec3::operator/(const Vec3& v) const { return Vec3(x / v.x, y / v.y, z / v.z); }
Vec3 Vec3::operator/(float f) const { return Vec3(x / f, y / f, z / f); }
Vec3& Vec3::operator+=(const Vec3& v) { add(v); return *this; }
Vec3& Vec3::operator+=(float f) { add(f); return *this; }
Vec3& Vec3::operator-=(const Vec3& v) { sub(v); return *this; }
Vec3& Vec3::operator-=(float f) { sub(f); return *this; }
Vec3& Vec3::operator*=(const Vec3& v) { mult(v); return *this; }
Vec3& Vec3::operator*=(float f) { mult(f); return *this; }
Vec3& Vec3::operator/=(const Vec3& v) { divide(v); return *this; }
Vec3& Vec3::operator/=(float f) { divide(f); return *this; }

// Returns 0, 1 or 2 for x, y or z. The strict comparisons give ties to the later axis: (5, 5, 1)
// returns 1 and (2, 2, 2) returns 2.
int Vec3::largestAbsComponent() const {
    float ax = std::fabs(x);
    float ay = std::fabs(y);
    float az = std::fabs(z);
    if (ax > ay) {
        return ax > az ? 0 : 2;
    }
    return ay > az ? 1 : 2;
}

float Vec3::dot(const Vec3& v) const {
    return x * v.x + y * v.y + z * v.z;
}

Vec3 Vec3::cross(const Vec3& v) const {
    return Vec3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

// Unsigned, from 0 to π, so swapping the vectors changes nothing. Both must be non-zero, because
// their lengths form the divisor.
float Vec3::angleBetween(const Vec3& v) const {
    return std::acos(dot(v) / (length() * v.length()));
}

float Vec3::length() const { return std::sqrt(x * x + y * y + z * z); }
float Vec3::lengthSquare() const { return x * x + y * y + z * z; }
float Vec3::distance(const Vec3& v) const { return (*this - v).length(); }
float Vec3::distanceSquare(const Vec3& v) const { return (*this - v).lengthSquare(); }

void Vec3::setLength(float len) {
    // Avoids dividing by a zero length: a zero vector becomes (len, 0, 0).
    if (isZero()) {
        x = len;
        return;
    }
    mult(len / length());
}

void Vec3::normalize() {
    setLength(1.0f);
}

void Vec3::setNegate() { x = -x; y = -y; z = -z; }
Vec3 Vec3::negate() const { return Vec3(-x, -y, -z); }
void Vec3::setInvert() { x = 1.0f / x; y = 1.0f / y; z = 1.0f / z; }
Vec3 Vec3::invert() const { return Vec3(1.0f / x, 1.0f / y, 1.0f / z); }

void Vec3::ortho(const Vec3& v) {
    // The helper axis is taken from v: one below v's largest component, so v is
    // never parallel to it and the result is perpendicular to any non-zero v.
    int index = v.largestAbsComponent() - 1;
    // Wraps from x round to z. For v = (1, 0, 0) the helper axis is (0, 0, 1) and the cross
    // product (0, -1, 0).
    if (index < 0) {
        index = 2;
    }
    Vec3 axis;
    axis.set(index, 1.0f);
    *this = v.cross(axis);
    // A zero v leaves a zero cross product, which normalize turns into (1, 0, 0), so the result
    // still has length 1.
    normalize();
}

// Handles the three angles separately, each with a period of one full turn; the result is not a
// single combined rotation.
Vec3 Vec3::rotationalDifference(const Vec3& v) const {
    return Vec3(cyclicDifference(x, v.x, kFullTurn), cyclicDifference(y, v.y, kFullTurn),
                cyclicDifference(z, v.z, kFullTurn));
}

void Vec3::getMin(const Vec3& v) {
    x = v.x < x ? v.x : x;
    y = v.y < y ? v.y : y;
    z = v.z < z ? v.z : z;
}

void Vec3::getMax(const Vec3& v) {
    x = v.x > x ? v.x : x;
    y = v.y > y ? v.y : y;
    z = v.z > z ? v.z : z;
}

namespace {
// NaN fails both comparisons and passes through unchanged. lo is expected not to exceed hi.
float clampComponent(float v, float lo, float hi) {
    if (v < lo) {
        return lo;
    }
    if (v > hi) {
        return hi;
    }
    return v;
}
} // namespace

void Vec3::clamp(const Vec3& lo, const Vec3& hi) {
    x = clampComponent(x, lo.x, hi.x);
    y = clampComponent(y, lo.y, hi.y);
    z = clampComponent(z, lo.z, hi.z);
}

Vec3 Vec3::floor() const {
    return Vec3(std::floor(x), std::floor(y), std::floor(z));
}

// t is not limited, so values outside 0..1 extrapolate along the line through a and b.
Vec3 Vec3::lerp(Vec3 a, Vec3 b, float t) {
    return a * (1.0f - t) + b * t;
}

void Vec3::applyMatrix4(const Mat4& m) {
    *this = m.mult(*this);
}

void Vec3::applyProjection(const Mat4& m) {
    *this = m.multAndProject(*this);
}

void Vec3::transformDirection(const Mat4& m) {
    *this = m.multWithoutTranslate(*this);
    // Removes any scale the matrix applied. A direction mapped to zero comes out as (1, 0, 0).
    normalize();
}

// Column i starts at element 4 * i of the matrix array, and its fourth element is skipped: i = 3
// reads elements 12, 13 and 14, which setFromMatrixPosition takes as the position.
void Vec3::setFromMatrixColumn(const Mat4& m, int i) {
    fromArray(m.m, 4 * i);
}

void Vec3::setFromMatrixPosition(const Mat4& m) {
    setFromMatrixColumn(m, 3);
}

// Computes q ⊗ v ⊗ conjugate(q), keeping the first product in locals because x, y and z are
// overwritten one after another. q should have unit length, or the result is also scaled by its
// squared length. A quarter turn about z, with q.z = q.w = 0.7071, takes (1, 0, 0) to (0, 1, 0).
void Vec3::applyQuaternion(const Quaternion& q) {
    // q ⊗ (v, 0)
    float ix = q.w * x + q.y * z - q.z * y;
    float iy = q.w * y + q.z * x - q.x * z;
    float iz = q.w * z + q.x * y - q.y * x;
    float iw = -q.x * x - q.y * y - q.z * z;
    // ⊗ conjugate(q)
    x = ix * q.w - iw * q.x - iy * q.z + iz * q.y;
    y = iy * q.w - iw * q.y - iz * q.x + ix * q.z;
    z = iz * q.w - iw * q.z - ix * q.y + iy * q.x;
}

} // namespace Core
} // namespace Orvane
