/*
 * Implements 2D float vector maths, from comparison and arithmetic to rotation and segment tests.
 * The two components are the whole state, so calls need no particular order. Compound operators
 * forward to the named in-place methods, while plain operators build new vectors. isZero tests for
 * exact 0 and guards the divisions in setLength and project; operator== and negligible allow a
 * small margin instead. Angles arrive in degrees and become radians just before the trigonometric
 * calls.
 */
#include "foundation/Vec2.h"

#include <cmath>

namespace Orvane {
namespace Core {

namespace {
const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.29578f;
// Used as an absolute margin in operator== and negligible, but as a relative one in isCollinear
// and isOrthogonal, which multiply it by both lengths.
const float kEpsilon = 1e-6f;
} // namespace

void Vec2::fromArray(const float* a, int i) {
    if (a == nullptr) {
        return;
    }
    x = a[i];
    y = a[i + 1];
}

bool Vec2::isZero() const {
    return x == 0.0f && y == 0.0f;
}

bool Vec2::operator==(const Vec2& v) const {
    // Tolerant equality is not transitive: 0, 0.8e-6 and 1.6e-6 match as neighbours, yet the first
    // and last differ.
    return equal(v, kEpsilon);
}

bool Vec2::operator!=(const Vec2& v) const {
    return !(*this == v);
}

bool Vec2::equal(const Vec2& v, float tolerance) const {
    return std::fabs(v.x - x) <= tolerance && std::fabs(v.y - y) <= tolerance;
}

// Compares squared straight-line distance, so a gap of (0.8, 0.8) fails tolerance 1 (1.28 < 1 is
// false) although equal accepts it per axis. Being strict, it rejects identical points at
// tolerance 0.
bool Vec2::equalWithTolerance(float x1, float y1, float x2, float y2, float tolerance) {
    float dx = x2 - x1;
    float dy = y2 - y1;
    return dx * dx + dy * dy < tolerance * tolerance;
}

bool Vec2::equalWithTolerance(const Vec2& a, const Vec2& b, float tolerance) {
    return equalWithTolerance(a.x, a.y, b.x, b.y, tolerance);
}

bool Vec2::isCollinear(const Vec2& v) const {
    // The cross product grows with both lengths, so the bound grows too and the test depends on
    // the angle alone. A zero vector gives 0 <= 0 and counts as collinear.
    float bound = std::sqrt((x * x + y * y) * (v.x * v.x + v.y * v.y)) * kEpsilon;
    return std::fabs(x * v.y - y * v.x) <= bound;
}

bool Vec2::isOrthogonal(const Vec2& v) const {
    float bound = std::sqrt((x * x + y * y) * (v.x * v.x + v.y * v.y)) * kEpsilon;
    return std::fabs(x * v.x + y * v.y) <= bound;
}

bool Vec2::negligible(float f) {
    return -kEpsilon < f && f < kEpsilon;
}

bool Vec2::negligible() const {
    return negligible(x) && negligible(y);
}

bool Vec2::nonNegligible() const {
    return !negligible();
}

bool Vec2::isDuplicate(const Vec2& a, const Vec2& b) {
    return std::fabs(b.x - a.x) < 0.25f && std::fabs(b.y - a.y) < 0.25f;
}

void Vec2::add(const Vec2& v) { x += v.x; y += v.y; }
void Vec2::add(float f) { x += f; y += f; }
void Vec2::sub(const Vec2& v) { x -= v.x; y -= v.y; }
void Vec2::sub(float f) { x -= f; y -= f; }
void Vec2::mult(const Vec2& v) { x *= v.x; y *= v.y; }
void Vec2::mult(float f) { x *= f; y *= f; }
void Vec2::divide(const Vec2& v) { x /= v.x; y /= v.y; }
void Vec2::divide(float f) { x /= f; y /= f; }

Vec2 Vec2::operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
Vec2 Vec2::operator+(float f) const { return Vec2(x + f, y + f); }
Vec2 Vec2::operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
Vec2 Vec2::operator-(float f) const { return Vec2(x - f, y - f); }
Vec2 Vec2::operator*(const Vec2& v) const { return Vec2(x * v.x, y * v.y); }
Vec2 Vec2::operator*(float f) const { return Vec2(x * f, y * f); }
Vec2 Vec2::operator/(const Vec2& v) const { return Vec2(x / v.x, y / v.y); }
Vec2 Vec2::operator/(float f) const { return Vec2(x / f, y / f); }
Vec2& Vec2::operator+=(const Vec2& v) { add(v); return *this; }
Vec2& Vec2::operator+=(float f) { add(f); return *this; }
Vec2& Vec2::operator-=(const Vec2& v) { sub(v); return *this; }
Vec2& Vec2::operator-=(float f) { sub(f); return *this; }
Vec2& Vec2::operator*=(const Vec2& v) { mult(v); return *this; }
Vec2& Vec2::operator*=(float f) { mult(f); return *this; }
Vec2& Vec2::operator/=(const Vec2& v) { divide(v); return *this; }
Vec2& Vec2::operator/=(float f) { divide(f); return *this; }

Vec2 Vec2::modulo(const Vec2& v) const {
    return Vec2(std::fmod(x, v.x), std::fmod(y, v.y));
}

Vec2 Vec2::operator%(const Vec2& v) const {
    return modulo(v);
}

Vec2 Vec2::negate() const {
    return Vec2(-x, -y);
}

float Vec2::dot(const Vec2& v) const {
    return x * v.x + y * v.y;
}

Vec2 Vec2::dotProduction(const Vec2& v) const {
    return Vec2(x * v.x, y * v.y);
}

float Vec2::cross(const Vec2& v) const {
    return x * v.y - y * v.x;
}

float Vec2::cross(float x1, float y1, float x2, float y2) {
    return x1 * y2 - x2 * y1;
}

float Vec2::length() const {
    return std::sqrt(x * x + y * y);
}

float Vec2::lengthSquare() const {
    return x * x + y * y;
}

float Vec2::distance(const Vec2& v) const {
    return (*this - v).length();
}

float Vec2::distanceSquared(const Vec2& a, const Vec2& b) {
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

void Vec2::setLength(float len) {
    // A zero vector has no direction and a length of 0 to divide by, so it is pointed along x.
    // Otherwise (3, 4) set to 10 is scaled by 2 to (6, 8).
    if (isZero()) {
        x = len;
        return;
    }
    mult(len / length());
}

void Vec2::normalize() {
    setLength(1.0f);
}

// Returns the length from before scaling. At 1e-6 or less the two floats stay unchanged, unlike
// the member normalize, which turns a zero vector into (1, 0).
float Vec2::normalize(float* px, float* py) {
    float len = std::sqrt(*px * *px + *py * *py);
    if (len > kEpsilon) {
        float inv = 1.0f / len;
        *px *= inv;
        *py *= inv;
    }
    return len;
}

Vec2 Vec2::project(const Vec2& v) const {
    if (v.isZero()) {
        return Vec2();
    }
    return v * (dot(v) / v.dot(v));
}

namespace {
// t is not limited to 0..1, so the foot may lie beyond a or b on the endless line. The points a
// and b must differ, because the squared length of ab is the divisor.
Vec2 footOnLine(const Vec2& p, const Vec2& a, const Vec2& b) {
    Vec2 ab = b - a;
    float t = (p - a).dot(ab) / ab.dot(ab);
    return a + ab * t;
}
} // namespace

float Vec2::distanceToLine(const Vec2& a, const Vec2& b) const {
    return (*this - footOnLine(*this, a, b)).length();
}

float Vec2::lineProjectionLength(const Vec2& a, const Vec2& b) const {
    return (a - footOnLine(*this, a, b)).length();
}

void Vec2::rotate(float degrees) {
    if (degrees == 0.0f) {
        return;
    }
    float r = degrees * kDegToRad;
    float c = std::cos(r);
    float s = std::sin(r);
    // Both results are computed before x is overwritten, since ny still needs the old x.
    float nx = x * c - y * s;
    float ny = x * s + y * c;
    x = nx;
    y = ny;
}

void Vec2::rotateAround(float degrees, const Vec2& center) {
    if (degrees == 0.0f) {
        return;
    }
    // rotate turns about the origin, so center is moved there first and moved back afterwards.
    sub(center);
    rotate(degrees);
    add(center);
}

Vec2 Vec2::rotateRound(float degrees, const Vec2& center) const {
    Vec2 copy(*this);
    copy.rotateAround(degrees, center);
    return copy;
}

float Vec2::getAngle() const {
    // With negative zeros atan2 could return 180 or -180 degrees, so exact zero is answered first.
    if (isZero()) {
        return 0.0f;
    }
    return std::atan2(y, x) * kRadToDeg;
}

void Vec2::setAngle(float degrees) {
    float len = length();
    float r = degrees * kDegToRad;
    x = len * std::cos(r);
    y = len * std::sin(r);
}

float Vec2::angleBetween(const Vec2& v) const {
    return std::atan2(cross(v), dot(v)) * kRadToDeg;
}

int Vec2::getQuadrant() const {
    if (x >= 0.0f) {
        return y >= 0.0f ? 1 : 4;
    }
    return y >= 0.0f ? 2 : 3;
}

float Vec2::slope() const {
    return y / x;
}

Vec2 Vec2::normal() const { return Vec2(-y, x); }
Vec2 Vec2::perpindicularLeft() const { return Vec2(-y, x); }
Vec2 Vec2::perpindicularRight() const { return Vec2(y, -x); }

void Vec2::prepen() {
    float nx = -y;
    y = x;
    x = nx;
}

// Zero falls on the negative side: x = 3 matched against v.x = 0 becomes -3, and against v.x = 5
// stays 3.
void Vec2::followSigns(const Vec2& v) {
    if ((x > 0.0f) != (v.x > 0.0f)) {
        x = -x;
    }
    if ((y > 0.0f) != (v.y > 0.0f)) {
        y = -y;
    }
}

void Vec2::getMin(const Vec2& v) {
    x = v.x < x ? v.x : x;
    y = v.y < y ? v.y : y;
}

void Vec2::getMax(const Vec2& v) {
    x = v.x > x ? v.x : x;
    y = v.y > y ? v.y : y;
}

void Vec2::clamp(const Vec2& lo, const Vec2& hi) {
    if (x < lo.x) {
        x = lo.x;
    } else if (x > hi.x) {
        x = hi.x;
    }
    if (y < lo.y) {
        y = lo.y;
    } else if (y > hi.y) {
        y = hi.y;
    }
}

Vec2 Vec2::lerp(Vec2 a, Vec2 b, float t) {
    return a * (1.0f - t) + b * t;
}

Vec2 Vec2::centerToTopLefetPoint(const Vec2& p, const Vec2& size) {
    return Vec2(p.x + size.x * 0.5f, size.y * 0.5f - p.y);
}

Vec2 Vec2::topLeftToCenterPoint(const Vec2& p, const Vec2& size) {
    return Vec2(p.x - size.x * 0.5f, size.y * 0.5f - p.y);
}

// Gives twice the triangle's area, positive when a, b, c run counterclockwise with y up: (0, 0),
// (4, 0), (0, 3) give 12.
float Vec2::signedArea(const Vec2& a, const Vec2& b, const Vec2& c) {
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Compares the sides of the endless line through a and b on which c and d lie; a point exactly on
// that line counts with the negative side.
bool Vec2::intersecting(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    return (signedArea(a, b, c) > 0.0f) != (signedArea(a, b, d) > 0.0f);
}

namespace {
int signClass(float v) {
    if (v > 0.0f) {
        return 1;
    }
    if (v < 0.0f) {
        return -1;
    }
    return 0;
}
} // namespace

bool Vec2::oppositeQuadrant(const Vec2& a, const Vec2& b) {
    int ax = signClass(a.x);
    int ay = signClass(a.y);
    int bx = signClass(b.x);
    int by = signClass(b.y);
    bool xDiffer = ax != bx;
    bool yDiffer = ay != by;
    if (xDiffer && yDiffer) {
        return true;
    }
    // Two points on the x axis can differ in one sign only, so (1, 0) and (-1, 0) need this case.
    if (xDiffer && ay == 0 && by == 0) {
        return true;
    }
    return yDiffer && ax == 0 && bx == 0;
}

bool Vec2::anchorOutwardD(const Vec2& a, const Vec2& b, const Vec2& c) {
    return a.dot(b - c) > 0.0f;
}

// Flips a when the side test equals inward, and returns whether it flipped. With inward false, an
// a that leans against the direction from c to b is turned round; a dot product of 0 counts as
// leaning against it.
bool Vec2::anchorOutward(Vec2& a, const Vec2& b, const Vec2& c, bool inward) {
    if (anchorOutwardD(a, b, c) == inward) {
        a.x = -a.x;
        a.y = -a.y;
        return true;
    }
    return false;
}

bool Vec2::anchorInward(Vec2& a, const Vec2& b, const Vec2& c) {
    return anchorOutward(a, b, c, true);
}

// Solves for the position along each line. With A from (0, 0) to (2, 0) and B from (1, -1) to (1,
// 1), den is 4 and na and nb are 2, so both positions are 0.5, out is (1, 0) and the result is 1.
int Vec2::intersect(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2,
                    Vec2& out, double* ua, double* ub) {
    float den = (b2.y - b1.y) * (a2.x - a1.x) - (b2.x - b1.x) * (a2.y - a1.y);
    float na = (b2.x - b1.x) * (a1.y - b1.y) - (b2.y - b1.y) * (a1.x - b1.x);
    float nb = (a2.x - a1.x) * (a1.y - b1.y) - (a2.y - a1.y) * (a1.x - b1.x);
    // Must precede the parallel test, since den is negligible in both cases. It shows that the
    // lines coincide, not that the segments overlap; out becomes the midpoint of A.
    if (negligible(na) && negligible(nb) && negligible(den)) {
        out = (a1 + a2) * 0.5f;
        return 2;
    }
    if (negligible(den)) {
        out.setZero();
        return 0;
    }
    float sa = na / den;
    float sb = nb / den;
    // ua and ub are optional, and results 0 and 2 return before this point and leave them
    // unwritten.
    if (ua != nullptr) {
        *ua = static_cast<double>(sa);
    }
    if (ub != nullptr) {
        *ub = static_cast<double>(sb);
    }
    out = a1 + (a2 - a1) * sa;
    bool offA = sa < 0.0f || sa > 1.0f;
    bool offB = sb < 0.0f || sb > 1.0f;
    // The double miss is tested first, or it would be reported as 3.
    if (offA && offB) {
        return 5;
    }
    if (offA) {
        return 3;
    }
    if (offB) {
        return 4;
    }
    return 1;
}

} // namespace Core
} // namespace Orvane
