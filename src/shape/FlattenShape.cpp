/*
 * Turns curves into runs of points and arranges each run as a contour with a known orientation.
 * Points of all contours share one array, and each contour refers to its part by first index and
 * count. flatten() first appends the contours of every path, then makes a second pass that drops
 * closing duplicates and fixes orientation, which needs complete contours. The helpers write to
 * the newest contour, so a path has to be started before its points, winding and closed flag are
 * set.
 */
#include "shape/FlattenShape.h"

#include <algorithm>
#include <cmath>

#include "shape/Path.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

namespace {

Vec2 mid(const Vec2& a, const Vec2& b) {
    return Vec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
}

} // namespace

void FlattenShape::clear() {
    mPoints.clear();
    mPaths.clear();
}

// A null or empty shape leaves earlier output as it was.
void FlattenShape::flatten(Shape* shape, float scale) {
    if (shape == nullptr || shape->getPaths().empty()) {
        return;
    }
    const size_t firstNew = mPaths.size();
    for (Path* path : shape->getPaths()) {
        flattenPath(path, scale);
    }
    // Finish only the contours of this call: earlier ones are already done.
    for (size_t c = firstNew; c < mPaths.size(); ++c) {
        PathCache& contour = mPaths[c];
        if (contour.mCount > 0) {
            const Vec2& first = mPoints[static_cast<size_t>(contour.mFirst)].mPoint;
            const Vec2& last = mPoints[static_cast<size_t>(contour.mFirst + contour.mCount - 1)].mPoint;
            if (Vec2::equalWithTolerance(first, last, 1e-6f)) {
                // The duplicate stays in the point array and only falls outside the slice; the
                // next contour starts after it. A contour of one point matches itself and ends
                // with a count of 0.
                --contour.mCount;
                contour.mClosed = true;
            }
        }
        // Fewer than three points enclose no area and so have no orientation. Winding 1 ends with
        // a non-negative polyAreaS() and winding 2 with a non-positive one; other values keep
        // their order.
        if (contour.mCount > 2) {
            const float area = polyAreaS(contour.mFirst, contour.mCount);
            if ((contour.mWinding == 1 && area < 0.0f) || (contour.mWinding == 2 && area > 0.0f)) {
                polyReverseS(contour.mFirst, contour.mCount);
            }
        }
    }
}

void FlattenShape::flattenPath(Path* path, float scale) {
    if (path == nullptr || path->getNumOfSegments() == 0) {
        return;
    }
    const std::vector<Line*> segments = path->getSegments();
    addPath();
    // Only the very first start point is added. Each segment then contributes its end, so shared
    // joints are not repeated.
    addPoint(segments.front()->startPoint(), 1);
    for (const Line* segment : segments) {
        const int order = segment->getOrder();
        if (order == 1) {
            addPoint(segment->lastPoint(), 1);
        } else if (order == 2) {
            tesselateBezierS(segment->point(0), segment->point(1), segment->point(2), 0, 1, scale);
        } else {
            tesselateBezierS(segment->point(0), segment->point(1), segment->point(2), segment->point(3), 0, 1,
                             scale);
        }
    }
    pathWinding(path->getDirection());
    if (path->isClosed()) {
        closePath();
    }
}

void FlattenShape::addPath() {
    mPaths.emplace_back(static_cast<int32_t>(mPoints.size()));
}

void FlattenShape::addPoint(const Vec2& p, int flags) {
    if (mPaths.empty()) {
        addPath();
    }
    PathCache& contour = mPaths.back();
    // The count test keeps the first point of a new contour from merging into the end of the
    // previous one. A merged point combines both sets of flags, so a corner stays a corner.
    if (contour.mCount > 0 && !mPoints.empty() && Vec2::equalWithTolerance(mPoints.back().mPoint, p, 1e-6f)) {
        mPoints.back().mFlags |= flags;
        return;
    }
    mPoints.emplace_back(p.x, p.y, flags);
    ++contour.mCount;
}

void FlattenShape::tesselateBezierS(const Vec2& p0, const Vec2& p1, const Vec2& p2, int level, int flags,
                                    float scale) {
    if (level > 10) {
        return;
    }
    const float tol = mFlattenPercision * scale;
    const Vec2 p01 = mid(p0, p1);
    const Vec2 p12 = mid(p1, p2);
    const Vec2 p012 = mid(p01, p12);
    const float dx = p2.x - p0.x;
    const float dy = p2.y - p0.y;
    const float d = std::fabs((p1.x - p2.x) * dy - (p1.y - p2.y) * dx);
    // d divided by the chord length is the distance of the control point from the chord, so this
    // compares the squared distance with tol and avoids a root. With tol 0.25, a chord of 10 and a
    // control point 0.4 away, d is 4 and 16 < 25 accepts the chord. The test is strict, so a curve
    // whose ends coincide is split instead of vanishing.
    if (d * d < tol * (dx * dx + dy * dy)) {
        addPoint(p2, flags);
        return;
    }
    // The first half ends inside the curve and passes flags 0; only the last piece carries the
    // caller's corner flag.
    tesselateBezierS(p0, p01, p012, level + 1, 0, scale);
    tesselateBezierS(p012, p12, p2, level + 1, flags, scale);
}

void FlattenShape::tesselateBezierS(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, int level,
                                    int flags, float scale) {
    if (level > 10) {
        return;
    }
    const float tol = mFlattenPercision * scale;
    const Vec2 p01 = mid(p0, p1);
    const Vec2 p12 = mid(p1, p2);
    const Vec2 p23 = mid(p2, p3);
    const Vec2 p012 = mid(p01, p12);
    const Vec2 p123 = mid(p12, p23);
    const Vec2 p0123 = mid(p012, p123);
    const float dx = p3.x - p0.x;
    const float dy = p3.y - p0.y;
    const float d2 = std::fabs((p1.x - p3.x) * dy - (p1.y - p3.y) * dx);
    const float d3 = std::fabs((p2.x - p3.x) * dy - (p2.y - p3.y) * dx);
    // Same test as for the quadratic, using the sum of the distances of both inner control points.
    if ((d2 + d3) * (d2 + d3) < tol * (dx * dx + dy * dy)) {
        addPoint(p3, flags);
        return;
    }
    tesselateBezierS(p0, p01, p012, p0123, level + 1, 0, scale);
    tesselateBezierS(p0123, p123, p23, p3, level + 1, flags, scale);
}

void FlattenShape::pathWinding(int winding) {
    if (!mPaths.empty()) {
        mPaths.back().mWinding = winding;
    }
}

void FlattenShape::closePath() {
    if (!mPaths.empty()) {
        mPaths.back().mClosed = true;
    }
}

// Sums a fan of triangles around the first point. The points (0,0), (1,0), (1,1) give -0.5, and
// the same triangle in reverse order gives 0.5.
float FlattenShape::polyAreaS(int first, int count) const {
    const Vec2& a = mPoints[static_cast<size_t>(first)].mPoint;
    float area = 0.0f;
    for (int i = 2; i < count; ++i) {
        const Vec2& b = mPoints[static_cast<size_t>(first + i - 1)].mPoint;
        const Vec2& c = mPoints[static_cast<size_t>(first + i)].mPoint;
        area += (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
    }
    return area * 0.5f;
}

// Whole points are swapped, so flags travel with their positions.
void FlattenShape::polyReverseS(int first, int count) {
    std::reverse(mPoints.begin() + first, mPoints.begin() + first + count);
}

} // namespace Core
} // namespace Orvane
