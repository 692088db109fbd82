/*
 * Declares a mutable 2D float vector with public components and no cached values, so x and y may
 * be written directly at any time. Void methods change the object in place, while those returning
 * a Vec2 by value leave it alone. The static functions take their points as arguments and need no
 * instance. Comparisons come in exact, per-axis and distance-based forms, which can disagree near
 * their limits.
 */
#pragma once

namespace Orvane {
namespace Core {

// Two-component float vector. Angles are in degrees.
class Vec2 {
public:
    float x;
    float y;

    Vec2() : x(0.0f), y(0.0f) {}
    Vec2(float vx, float vy) : x(vx), y(vy) {}
    Vec2(const Vec2& other) = default;
    Vec2& operator=(const Vec2& other) = default;

    // Set and read.
    void set(float vx, float vy) { x = vx; y = vy; }
    void set(const Vec2& v) { x = v.x; y = v.y; }
    void setZero() { x = 0.0f; y = 0.0f; }
    float getX() const { return x; }
    float getY() const { return y; }
    void setX(float v) { x = v; }
    void setY(float v) { y = v; }
    // Reads a[i] and a[i + 1]; a null array leaves the vector unchanged.
    void fromArray(const float* a, int i);

    // Comparison.
    bool isZero() const;
    bool operator==(const Vec2& v) const;
    bool operator!=(const Vec2& v) const;
    bool equal(const Vec2& v, float tolerance) const;
    static bool equalWithTolerance(float x1, float y1, float x2, float y2, float tolerance);
    static bool equalWithTolerance(const Vec2& a, const Vec2& b, float tolerance);
    bool isCollinear(const Vec2& v) const;
    bool isOrthogonal(const Vec2& v) const;
    static bool negligible(float f);
    bool negligible() const;
    bool nonNegligible() const;
    // True when the points are less than 0.25 apart on x and on y, measured separately.
    static bool isDuplicate(const Vec2& a, const Vec2& b);

    // Arithmetic: in place (named), new value (operators), compound.
    void add(const Vec2& v);
    void add(float f);
    void sub(const Vec2& v);
    void sub(float f);
    void mult(const Vec2& v);
    void mult(float f);
    void divide(const Vec2& v);
    void divide(float f);
    Vec2 operator+(const Vec2& v) const;
    Vec2 operator+(float f) const;
    Vec2 operator-(const Vec2& v) const;
    Vec2 operator-(float f) const;
    Vec2 operator*(const Vec2& v) const;
    Vec2 operator*(float f) const;
    Vec2 operator/(const Vec2& v) const;
    Vec2 operator/(float f) const;
    Vec2& operator+=(const Vec2& v);
    Vec2& operator+=(float f);
    Vec2& operator-=(const Vec2& v);
    Vec2& operator-=(float f);
    Vec2& operator*=(const Vec2& v);
    Vec2& operator*=(float f);
    Vec2& operator/=(const Vec2& v);
    Vec2& operator/=(float f);
    // Per-component remainder with the sign of the dividend: (-7, 7) by (3, -3) gives (-1, 1).
    Vec2 modulo(const Vec2& v) const;
    Vec2 operator%(const Vec2& v) const;
    Vec2 negate() const;

    // Products.
    float dot(const Vec2& v) const;
    Vec2 dotProduction(const Vec2& v) const;
    // Positive when v lies counterclockwise from this vector with y up: (1, 0) cross (0, 1) is 1.
    float cross(const Vec2& v) const;
    static float cross(float x1, float y1, float x2, float y2);

    // Lengths.
    float length() const;
    float lengthSquare() const;
    float distance(const Vec2& v) const;
    static float distanceSquared(const Vec2& a, const Vec2& b);
    void setLength(float len);
    void normalize();
    static float normalize(float* px, float* py);

    // Projection.
    Vec2 project(const Vec2& v) const;
    // For the point (3, 4) and the line from (0, 0) to (10, 0), the foot is (3, 0): the distance
    // is 4 and lineProjectionLength, measured from a, is 3.
    float distanceToLine(const Vec2& a, const Vec2& b) const;
    float lineProjectionLength(const Vec2& a, const Vec2& b) const;

    // Angles (degrees).
    void rotate(float degrees);
    void rotateAround(float degrees, const Vec2& center);
    Vec2 rotateRound(float degrees, const Vec2& center) const;
    float getAngle() const;
    void setAngle(float degrees);
    // Signed turn from this vector to v: from (1, 0) to (0, -1) it is -90.
    float angleBetween(const Vec2& v) const;
    // Zero counts as positive, so the origin is in 1, (-2, 0) in 2 and (0, -2) in 4.
    int getQuadrant() const;
    float slope() const;

    // Perpendiculars.
    Vec2 normal() const;
    Vec2 perpindicularLeft() const;
    Vec2 perpindicularRight() const;
    // In-place form of normal: a quarter turn counterclockwise with y up.
    void prepen();

    void followSigns(const Vec2& v);

    // In place despite the names.
    void getMin(const Vec2& v);
    void getMax(const Vec2& v);
    // Expects lo <= hi on both axes; the lower bound is tested first.
    void clamp(const Vec2& lo, const Vec2& hi);

    // t is not limited to 0..1, so 1.5 extrapolates beyond b.
    static Vec2 lerp(Vec2 a, Vec2 b, float t);

    // Coordinates of a point relative to a box of the given size.
    static Vec2 centerToTopLefetPoint(const Vec2& p, const Vec2& size);
    // Inverse of the function above; both flip y. In a 100 by 50 box the centered point (10, 5) is
    // (60, 20) from the top left.
    static Vec2 topLeftToCenterPoint(const Vec2& p, const Vec2& size);

    // Geometry.
    static float signedArea(const Vec2& a, const Vec2& b, const Vec2& c);
    static bool intersecting(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d);
    static bool oppositeQuadrant(const Vec2& a, const Vec2& b);
    static bool anchorOutwardD(const Vec2& a, const Vec2& b, const Vec2& c);
    static bool anchorOutward(Vec2& a, const Vec2& b, const Vec2& c, bool inward);
    static bool anchorInward(Vec2& a, const Vec2& b, const Vec2& c);
    // Segment intersection; returns 0 parallel, 1 crossing, 2 coincident,
    // 3 outside A only, 4 outside B only, 5 outside both.
    static int intersect(const Vec2& a1, const Vec2& a2, const Vec2& b1, const Vec2& b2,
                         Vec2& out, double* ua, double* ub);
};

} // namespace Core
} // namespace Orvane
