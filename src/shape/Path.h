#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/Affine.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "shape/CacheableObject.h"
#include "shape/Line.h"

namespace Orvane {
namespace Core {

// Winding a contour asks for: 1 solid, 2 hole.
enum Path2Direction : int {
    Path2DirectionSolid = 1,
    Path2DirectionHole = 2,
};

// Contribution of the chord a→b to the doubled signed area.
float sumPathPoint(const Vec2& a, const Vec2& b);

// One contour: owned straight and cubic segments, a first and a current
// point, a closed flag and a direction. Lengths, ratios and the box are
// cached and rebuilt when dirty.
class Path : public CacheableObject {
public:
    Path();
    Path(const Path& other);
    Path& operator=(const Path& other);
    ~Path() override;

    // New path with copies of every member, the cache and dirty flag included.
    Path* duplicate() const;

    // Factories; the caller owns the result.
    static Path* line(Vec2 a, Vec2 b);
    static Path* bezier(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);
    static Path* rect(Rect r);
    static Path* segmentCircle(Vec2 center, float radius, int count);
    static Path* lineStrip(const std::vector<Vec2>& points);
    // Cubic segments fitted to the points; null for an empty list.
    static Path* smoothLineStrip(const std::vector<Vec2>& points, bool closed, float error);

    // Building. moveTo counts only on an empty, clean path.
    void moveTo(Vec2 p);
    void lineTo(Vec2 p);
    void bezierTo(Vec2 c1, Vec2 c2, Vec2 p);
    void quadTo(Vec2 q, Vec2 p);
    // The closing edge is implied, no segment is added.
    void closePath();

    bool isClosed() const { return mClosed; }
    Path2Direction getDirection() const { return mDirection; }
    Vec2 getFirstPoint() const { return mFirstPoint; }
    Vec2 getLastPoint() const { return mLastPoint; }
    size_t getNumOfSegments() const { return mSegments.size(); }
    // A copy of the list; the path keeps ownership of the segments.
    std::vector<Line*> getSegments() const;

    float getLength();
    Rect getBbox();
    // Point at a fraction of the length, clamped to [0, 1]; the first point
    // for a path without segments.
    Vec2 getPointAt(float s);
    // The path read as a graph y(x): the first segment whose parameter for x
    // lies in [0, 1] answers; false (y untouched) when none does.
    bool getYForX(float x, float* y, int precision);
    // Every segment of this path against every segment of other.
    void intersects(Path* other, std::vector<Vec2>* out);

    void setDirection(Path2Direction direction) { mDirection = direction; }
    // 2 when the signed chord area (closing chord included) is <= 0, else 1.
    void setDirection();
    // Reverses the contour: segment order, each segment's points, and the
    // first and last points.
    void reversePath();

    void transform(const Affine& m);
    void offset(Vec2 d);
    void rotate(Vec2 center, float degrees);
    void scale(float f);

    // (first part, second part), both new and owned by the caller.
    std::pair<Path*, Path*> split(float t);
    // The part between two fractions; an empty path for broken arguments.
    Path* split(float start, float end);

    void cache() override;
    void markPathDirty();
    void markPathSegmentDirty(size_t index);

    // --- curve fitting of point lists ---
    static void fitCubic(std::vector<Vec2>& points, std::vector<Vec2>& out, float error, int first, int last,
                         Vec2 tan1, Vec2 tan2);
    static void addCurve(std::vector<Vec2>& out, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3);
    static void chordLengthParameterize(std::vector<Vec2>& points, std::vector<float>& u, int first, int last);
    static void generateBezier(std::vector<Vec2>& points, std::vector<Vec2>& curve, int first, int last,
                               const std::vector<float>& u, Vec2 tan1, Vec2 tan2);
    // (largest squared distance, index of its point).
    static std::pair<float, int> findMaxError(std::vector<Vec2>& points, int first, int last,
                                              const std::vector<Vec2>& curve, const std::vector<float>& u);
    static bool reparameterize(std::vector<Vec2>& points, int first, int last, const std::vector<Vec2>& curve,
                               std::vector<float>& u);
    static Vec2 evaluate(int degree, const std::vector<Vec2>& controlPoints, float t);
    static float findRoot(const std::vector<Vec2>& curve, Vec2 point, float u);

private:
    void appendSegment(std::unique_ptr<Line> segment);
    // Index of the segment holding fraction t and its local parameter; -1
    // when none qualifies.
    int findSegment(float t, float* local) const;

    std::vector<float> mSegmentRatios;
    bool mClosed = false;
    std::vector<std::unique_ptr<Line>> mSegments;
    Vec2 mLastPoint;
    Path2Direction mDirection = Path2DirectionSolid;
    Vec2 mFirstPoint;
    std::vector<float> mSegmentLengths;
    float mLength = 0.0f;
    Rect mBbox;
};

} // namespace Core
} // namespace Orvane
