/*
 * Implements 4D float vector maths, with w treated like the other three components throughout.
 * Compound operators forward to the named in-place methods, and comparison and distance are built
 * on the difference and its length. The most involved part is lerp, which interpolates along an
 * arc between two directions and returns a unit vector except at its exact end points.
 */
#include "foundation/Vec4.h"

#include <cmath>

namespace Orvane {
namespace Core {

namespace {
const float kVec4Epsilon = 1e-6f;
} // namespace

bool Vec4::isZero() const {
    return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f;
}

bool Vec4::operator==(const Vec4& v) const { return equal(v, kVec4Epsilon); }
bool Vec4::operator!=(const Vec4& v) const { return !(*this == v); }

bool Vec4::equal(const Vec4& v, float tolerance) const {
    // Tests straight-line distance on squares, so differences on several axes add up. The
    // comparison is strict: tolerance 0 rejects even identical vectors.
    return (*this - v).lengthSquare() < tolerance * tolerance;
}

void Vec4::add(const Vec4& v) { x += v.x; y += v.y; z += v.z; w += v.w; }
void Vec4::add(float f) { x += f; y += f; z += f; w += f; }
void Vec4::sub(const Vec4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; }
void Vec4::sub(float f) { x -= f; y -= f; z -= f; w -= f; }
void Vec4::mult(const Vec4& v) { x *= v.x; y *= v.y; z *= v.z; w *= v.w; }
void Vec4::mult(float f) { x *= f; y *= f; z *= f; w *= f; }
void Vec4::divide(const Vec4& v) { x /= v.x; y /= v.y; z /= v.z; w /= v.w; }
void Vec4::divide(float f) { x /= f; y /= f; z /= f; w /= f; }

Vec4 Vec4::operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
Vec4 Vec4::operator+(float f) const { return Vec4(x + f, y + f, z + f, w + f); }
Vec4 Vec4::operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
Vec4 Vec4::operator-(float f) const { return Vec4(x - f, y - f, z - f, w - f); }
Vec4 Vec4::operator*(const Vec4& v) const { return Vec4(x * v.x, y * v.y, z * v.z, w * v.w); }
Vec4 Vec4::operator*(float f) const { return Vec4(x * f, y * f, z * f, w * f); }
Vec4 Vec4::operator/(const Vec4& v) const { return Vec4(x / v.x, y / v.y, z / v.z, w / v.w); }
Vec4 Vec4::operator/(float f) const { return Vec4(x / f, y / f, z / f, w / f); }
Vec4& Vec4::operator+=(const Vec4& v) { add(v); return *this; }
Vec4& Vec4::operator+=(float f) { add(f); return *this; }
Vec4& Vec4::operator-=(const Vec4& v) { sub(v); return *this; }
Vec4& Vec4::operator-=(float f) { sub(f); return *this; }
Vec4& Vec4::operator*=(const Vec4& v) { mult(v); return *this; }
Vec4& Vec4::operator*=(float f) { mult(f); return *this; }
Vec4& Vec4::operator/=(const Vec4& v) { divide(v); return *this; }
Vec4& Vec4::operator/=(float f) { divide(f); return *this; }

Vec4 Vec4::negate() const { return Vec4(-x, -y, -z, -w); }
Vec4 Vec4::invert() const { return Vec4(1.0f / x, 1.0f / y, 1.0f / z, 1.0f / w); }
float Vec4::length() const { return std::sqrt(lengthSquare()); }
float Vec4::lengthSquare() const { return x * x + y * y + z * z + w * w; }
float Vec4::distance(const Vec4& v) const { return (*this - v).length(); }
float Vec4::dot(const Vec4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }

float Vec4::lengthManhattan() const {
    return std::fabs(x) + std::fabs(y) + std::fabs(z) + std::fabs(w);
}

void Vec4::setLength(float len) {
    // A zero vector has no length to divide by, so it becomes (len, 0, 0, 0).
    if (isZero()) {
        x = len;
        return;
    }
    mult(len / length());
}

void Vec4::normalize() {
    setLength(1.0f);
}

Vec4 Vec4::lerp(Vec4 a, Vec4 b, float t) {
    // The end points are returned as given, neither normalized nor negated, and before any
    // division by their lengths.
    if (t == 0.0f) {
        return a;
    }
    if (t == 1.0f) {
        return b;
    }
    // Cosine of the angle between a and b; both need a non-zero length.
    float c = a.dot(b) / (a.length() * b.length());
    // Negating b takes the shorter arc. The cosine is then positive, so the recursion goes one
    // level deep.
    if (c < 0.0f) {
        return lerp(a, b.negate(), t);
    }
    float w0 = 1.0f - t;
    float w1 = t;
    // Arc weights are used only when the cosine is at most about 0.99. Closer directions keep the
    // linear weights, since sin(theta) nears 0 there, and this also keeps acos away from a cosine
    // rounded above 1. For perpendicular unit vectors at t = 0.5, theta is π/2 and both weights
    // are 0.7071.
    if (!(1.0 - static_cast<double>(c) < static_cast<double>(0.01f))) {
        float theta = std::acos(c);
        float s = std::sin(theta);
        w0 = std::sin((1.0f - t) * theta) / s;
        w1 = std::sin(t * theta) / s;
    }
    Vec4 result = a * w0 + b * w1;
    // Linear weights cut across the arc and inputs may not have unit length, so the result is
    // scaled back to length 1.
    result.normalize();
    return result;
}

} // namespace Core
} // namespace Orvane
