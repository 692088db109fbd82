/*
 * Declares an integer vector for values that must compare exactly, with x and y as its whole
 * state. Named arithmetic methods work in place, and the plain operators return new vectors. It
 * depends on Vec2 just for the conversion to floats.
 */
#pragma once

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// Two-component 32-bit integer vector.
class Vec2i {
public:
    int x;
    int y;

    Vec2i() : x(0), y(0) {}
    Vec2i(int vx, int vy) : x(vx), y(vy) {}
    Vec2i(const Vec2i& other) = default;
    Vec2i& operator=(const Vec2i& other) = default;

    void set(int vx, int vy) { x = vx; y = vy; }
    void set(const Vec2i& v) { x = v.x; y = v.y; }
    void setZero() { x = 0; y = 0; }
    void fromArray(const int* a, int i);

    bool isZero() const;
    bool operator==(const Vec2i& v) const;
    bool operator!=(const Vec2i& v) const;
    bool equal(const Vec2i& v) const;

    void add(const Vec2i& v);
    void add(int i);
    void sub(const Vec2i& v);
    void sub(int i);
    void mult(const Vec2i& v);
    void mult(int i);
    // Division truncates toward zero; a zero divisor gives 0.
    void divide(const Vec2i& v);
    // Both components share the divisor: (-7, 7) divided by 2 gives (-3, 3).
    void divide(int i);

    Vec2i operator+(const Vec2i& v) const;
    Vec2i operator+(int i) const;
    Vec2i operator-(const Vec2i& v) const;
    Vec2i operator-(int i) const;
    Vec2i operator*(const Vec2i& v) const;
    // Takes a float and truncates each product, so (3, -3) * 0.5f is (1, -1).
    Vec2i operator*(float f) const;
    Vec2i operator/(const Vec2i& v) const;
    Vec2i operator/(int i) const;
    Vec2i& operator+=(const Vec2i& v);
    Vec2i& operator+=(int i);
    Vec2i& operator-=(const Vec2i& v);
    Vec2i& operator-=(int i);
    Vec2i& operator*=(const Vec2i& v);
    Vec2i& operator*=(float f);
    Vec2i& operator/=(const Vec2i& v);
    Vec2i& operator/=(int i);

    // Remainder with the sign of the dividend; a zero divisor keeps the dividend.
    Vec2i modulo(const Vec2i& v) const;
    Vec2i operator%(const Vec2i& v) const;

    // Computed in int, so large components can exceed its range before length takes the root.
    int lengthSquare() const;
    float length() const;
    float distance(const Vec2i& v) const;
    // Exact for components up to 16777216 in magnitude; larger ones may be rounded.
    Vec2 toVec2() const;
};

} // namespace Core
} // namespace Orvane
