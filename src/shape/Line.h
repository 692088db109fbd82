#pragma once

#include <memory>
#include <vector>

#include "foundation/Affine.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "shape/CacheableObject.h"

namespace Orvane {
namespace Core {

class Line;

// Two segments: the halves of a split (left before the cut), or a pair of
// curves to be tested against each other.
struct LinePair {
    Line* left = nullptr;
    Line* right = nullptr;
};

// Takes both halves of a split, for a caller that hands neither on.
struct OwnedLinePair {
    explicit OwnedLinePair(const LinePair& pair) : left(pair.left), right(pair.right) {}
    std::unique_ptr<Line> left;
    std::unique_ptr<Line> right;
};

// A straight segment, and the segment interface that Bezier overrides.
// Control points are owned by value; the index of the last one is the order.
class Line : public CacheableObject {
public:
    Line();
    Line(float x1, float y1, float x2, float y2);
    Line(const Vec2& start, const Vec2& end);
    // Takes the first two points.
    explicit Line(const std::vector<Vec2>& points);
    ~Line() override = default;

    // --- segment interface ---
    void cache() override;
    virtual Rect getBbox();
    virtual Vec2 get(float t) const;
    virtual Vec2 point(int index) const;
    // A new segment of the same kind; the caller owns it.
    virtual Line* duplicate() const;
    // For a straight segment the tolerance is sqrt(error) on the detour d0 + d1 - L.
    virtual bool on(const Vec2& p, float* t, float error);
    // Foot of the perpendicular; t is not clamped.
    virtual Vec2 project(const Vec2& p, float* t, float* distance);
    virtual Vec2 normal(float t);
    // Strict bounding-box overlap: boxes sharing only an edge do not overlap.
    virtual bool overlaps(Line* other);
    virtual float length();
    // Two new segments (caller owns them) whose ranges map into this one's.
    virtual LinePair split(float t);
    virtual void transform(Affine m);
    virtual void offset(const Vec2& v);
    virtual void rotate(const Vec2& centre, float degrees);
    virtual void scale(float factor);
    // Parameter at which a value graph reaches x: smoothstep of the linear
    // fraction; -1 when x is left of the x-range, 2 when right of it.
    virtual float getTForX(float x, int precision);
    // Two straight segments append their crossing point; with a curve the
    // pairs (t on the curve, fraction along this segment) are appended.
    virtual void intersects(Line* other, std::vector<Vec2>& out);
    virtual bool isBezier() const;

    // --- plain members ---
    Vec2 startPoint() const;
    Vec2 lastPoint() const;
    // Callers that edit the points must call markDirty() themselves.
    std::vector<Vec2>& getPoints() { return mPoints; }
    const std::vector<Vec2>& getPoints() const { return mPoints; }
    int getOrder() const { return mOrder; }
    float getT1() const { return mT1; }
    void setT1(float t1) { mT1 = t1; }
    float getT2() const { return mT2; }
    void setT2(float t2) { mT2 = t2; }

    // New segment of the same kind for 0 <= t1 < t2 <= 1 (cut as a curve for
    // curves); null after reporting when the range is broken.
    Line* subline(float t1, float t2);

protected:
    // Applies the same point edit to every control point.
    void transformPoints(const Affine& m);
    void offsetPoints(const Vec2& v);
    void rotatePoints(const Vec2& centre, float degrees);
    void scalePoints(float factor);
    // The range of a piece cut at t from this segment's range.
    float mapT(float t) const { return mT1 + (mT2 - mT1) * t; }

    std::vector<Vec2> mPoints;
    int mOrder = 1;
    float mT1 = 0.0f;
    float mT2 = 1.0f;
    Rect mBbox;
    float mLength = 0.0f;
};

// Crossing of the segments p1-p2 and p3-p4 (ends included); false for
// parallel or collinear segments.
bool lli4(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Vec2& p4, Vec2& out);

} // namespace Core
} // namespace Orvane
