/*
 * Implements integer vector maths with exact comparison and with division that is defined for a
 * zero divisor. Divisions and remainders go through two helpers, one component at a time, so the
 * named methods and the operators agree. Scaling by a float truncates each component back to int.
 * Lengths are summed in int and converted to float just for the root.
 */
#include "foundation/Vec2i.h"

#include <cmath>

namespace Orvane {
namespace Core {

namespace {
// A zero divisor gives 0. Dividing by −1 negates with wrap-around, so the
// smallest int divided by −1 stays itself instead of overflowing.
int divOrZero(int a, int b) {
    if (b == 0) {
        return 0;
    }
    if (b == -1) {
        return static_cast<int>(0u - static_cast<unsigned int>(a));
    }
    return a / b;
}

// A zero divisor keeps the dividend; any int modulo −1 is 0.
int modOrKeep(int a, int b) {
    if (b == 0) {
        return a;
    }
    if (b == -1) {
        return 0;
    }
    return a % b;
}

// Truncates toward zero, so -3 * 0.5 gives -1. The product must fit in an int, and a float holds
// integers exactly only up to 16777216, so 16777217 scaled by 1 comes back as 16777216.
int scaleTruncated(int a, float f) {
    return static_cast<int>(static_cast<float>(a) * f);
}
} // namespace

void Vec2i::fromArray(const int* a, int i) {
    if (a == nullptr) {
        return;
    }
    x = a[i];
    y = a[i + 1];
}

bool Vec2i::isZero() const { return x == 0 && y == 0; }
bool Vec2i::operator==(const Vec2i& v) const { return equal(v); }
bool Vec2i::operator!=(const Vec2i& v) const { return !equal(v); }
bool Vec2i::equal(const Vec2i& v) const { return x == v.x && y == v.y; }

void Vec2i::add(const Vec2i& v) { x += v.x; y += v.y; }
void Vec2i::add(int i) { x += i; y += i; }
void Vec2i::sub(const Vec2i& v) { x -= v.x; y -= v.y; }
void Vec2i::sub(int i) { x -= i; y -= i; }
void Vec2i::mult(const Vec2i& v) { x *= v.x; y *= v.y; }
void Vec2i::mult(int i) { x *= i; y *= i; }
void Vec2i::divide(const Vec2i& v) { x = divOrZero(x, v.x); y = divOrZero(y, v.y); }
void Vec2i::divide(int i) { x = divOrZero(x, i); y = divOrZero(y, i); }

Vec2i Vec2i::operator+(const Vec2i& v) const { return Vec2i(x + v.x, y + v.y); }
Vec2i Vec2i::operator+(int i) const { return Vec2i(x + i, y + i); }
Vec2i Vec2i::operator-(const Vec2i& v) const { return Vec2i(x - v.x, y - v.y); }
Vec2i Vec2i::operator-(int i) const { return Vec2i(x - i, y - i); }
Vec2i Vec2i::operator*(const Vec2i& v) const { return Vec2i(x * v.x, y * v.y); }
Vec2i Vec2i::operator*(float f) const { return Vec2i(scaleTruncated(x, f), scaleTruncated(y, f)); }
Vec2i Vec2i::operator/(const Vec2i& v) const { return Vec2i(divOrZero(x, v.x), divOrZero(y, v.y)); }
Vec2i Vec2i::operator/(int i) const { return Vec2i(divOrZero(x, i), divOrZero(y, i)); }
Vec2i& Vec2i::operator+=(const Vec2i& v) { add(v); return *this; }
Vec2i& Vec2i::operator+=(int i) { add(i); return *this; }
Vec2i& Vec2i::operator-=(const Vec2i& v) { sub(v); return *this; }
Vec2i& Vec2i::operator-=(int i) { sub(i); return *this; }
Vec2i& Vec2i::operator*=(const Vec2i& v) { mult(v); return *this; }
// There is no int overload, so v *= 3 also converts to float and truncates; mult(3) stays in
// integer arithmetic.
Vec2i& Vec2i::operator*=(float f) { *this = *this * f; return *this; }
Vec2i& Vec2i::operator/=(const Vec2i& v) { divide(v); return *this; }
Vec2i& Vec2i::operator/=(int i) { divide(i); return *this; }

// The sign follows the dividend: (-7, 7) by (3, -3) gives (-1, 1), and (5, 5) by (0, 2) gives (5,
// 1).
Vec2i Vec2i::modulo(const Vec2i& v) const {
    return Vec2i(modOrKeep(x, v.x), modOrKeep(y, v.y));
}

Vec2i Vec2i::operator%(const Vec2i& v) const {
    return modulo(v);
}

// The sum must fit in an int, which holds while both components are within ±32767 (2147352578 at
// the limit). length and distance inherit this limit, distance for the difference of the two
// vectors.
int Vec2i::lengthSquare() const {
    return x * x + y * y;
}

float Vec2i::length() const {
    return std::sqrt(static_cast<float>(lengthSquare()));
}

float Vec2i::distance(const Vec2i& v) const {
    return (*this - v).length();
}

Vec2 Vec2i::toVec2() const {
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

} // namespace Core
} // namespace Orvane
