/*
 * Keeps a polygon twice, as float points and as scaled integer points for Clipper. The area and
 * inside tests read the floats, while offsetting and overlap removal read the integers, so a
 * change to one list must be made in the other, as addPoint() and clear() do. Clipper results are
 * scaled back into new Polygon objects appended to the output list, and the caller has to delete
 * them.
 */
#include "shape/Polygon.h"

#include <cmath>
#include <exception>

#include "foundation/Log.h"
#include "shape/FlattenShape.h"
#include "shape/PolygonPrivateData.h"
#include "shape/Shape.h"

namespace Orvane {
namespace Core {

namespace {

// The scaled coordinate truncated toward zero. Values that are not numbers
// or lie beyond the range Clipper accepts are clamped into it, since the
// conversion would otherwise be undefined and Clipper would throw.
ClipperLib::cInt toScaled(float v) {
    const float scaled = v * static_cast<float>(kPrecisionScale);
    const float limit = 4.0e18f; // below Clipper's hiRange (about 4.6e18)
    // Must come first: NaN fails both limit comparisons and would reach the cast.
    if (std::isnan(scaled)) {
        return 0;
    }
    if (scaled >= limit) {
        return static_cast<ClipperLib::cInt>(limit);
    }
    if (scaled <= -limit) {
        return -static_cast<ClipperLib::cInt>(limit);
    }
    return static_cast<ClipperLib::cInt>(scaled);
}

void appendSolution(const ClipperLib::Paths& solution, std::vector<Polygon*>& out) {
    for (const ClipperLib::Path& path : solution) {
        Polygon* polygon = new Polygon();
        // ConvertToPolygon() takes a non-const pointer, so it is given a copy of the const path.
        ClipperLib::Path copy(path);
        PolygonPrivateData::ConvertToPolygon(&copy, polygon);
        out.push_back(polygon);
    }
}

} // namespace

void PolygonPrivateData::addPoint(const Vec2& p) {
    mScaledPoints.emplace_back(toScaled(p.x), toScaled(p.y));
}

void PolygonPrivateData::ConvertToPolygon(std::vector<ClipperLib::IntPoint>* path, Polygon* polygon) {
    if (polygon == nullptr) {
        return;
    }
    // Cleared before the path is checked, so a null path yields an empty polygon.
    polygon->clear();
    if (path == nullptr) {
        return;
    }
    for (const ClipperLib::IntPoint& p : *path) {
        polygon->addPoint(static_cast<float>(p.X / kPrecisionScale), static_cast<float>(p.Y / kPrecisionScale));
    }
}

Polygon::Polygon() : mPrivateData(std::make_unique<PolygonPrivateData>()) {}

Polygon::Polygon(const std::vector<Vec2>& points)
    : mPoints(points), mPrivateData(std::make_unique<PolygonPrivateData>()) {
    mPrivateData->mScaledPoints.reserve(points.size());
    for (const Vec2& p : points) {
        mPrivateData->addPoint(p);
    }
}

Polygon::~Polygon() = default;

void Polygon::addPoint(const Vec2& p) {
    mPoints.push_back(p);
    mPrivateData->addPoint(p);
}

void Polygon::addPoint(float x, float y) {
    addPoint(Vec2(x, y));
}

void Polygon::clear() {
    mPoints.clear();
    mPrivateData->mScaledPoints.clear();
}

// Shoelace sum, with the modulo supplying the closing edge. The corners (0,0), (2,0), (2,1), (0,1)
// sum to 4, giving an area of 2. The absolute value makes the winding irrelevant; an empty polygon
// gives 0.
float Polygon::getArea() const {
    const size_t n = mPoints.size();
    float sum = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        sum += mPoints[i].cross(mPoints[(i + 1) % n]);
    }
    return std::fabs(sum) * 0.5f;
}

// Even-odd test: each edge crossed by a ray towards larger x flips the result. In a square from 0
// to 2, the point (1,1) crosses only the right edge and is inside.
bool Polygon::isPointInside(const Vec2& p) const {
    bool inside = false;
    const size_t n = mPoints.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2& a = mPoints[i];
        const Vec2& b = mPoints[j];
        // The first comparison skips horizontal edges, so the division never has a zero divisor.
        // Using >= on both ends counts a vertex shared by a rising pair of edges once.
        if ((a.y >= p.y) != (b.y >= p.y) && p.x <= (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

Shape* Polygon::smoothToShape(float error) const {
    Shape* shape = Shape::create();
    shape->smoothLineStrip(mPoints, false, error);
    return shape;
}

void Polygon::flatFromShape(Shape* shape, float precision) {
    FlattenShape flattener;
    flattener.setFlattenPercision(precision);
    flattener.flatten(shape, 1.0f);
    clear();
    for (const PathFlattenPoint& point : *flattener.getPoints()) {
        addPoint(point.mPoint);
    }
}

void Polygon::expandPolygon(std::vector<Polygon*>& out, float delta) const {
    try {
        ClipperLib::ClipperOffset offset(2.0, 0.25);
        offset.AddPath(mPrivateData->mScaledPoints, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths solution;
        // The distance needs the same scale as the points. A shrinking offset can consume the
        // polygon, in which case nothing is appended.
        offset.Execute(solution, static_cast<double>(delta) * kPrecisionScale);
        appendSolution(solution, out);
    } catch (const std::exception& e) {
        JWLogError("expandPolygon failed: %s", e.what());
    }
}

void Polygon::splitOverlapPolygon(std::vector<Polygon*>& out) const {
    try {
        ClipperLib::Clipper clipper;
        clipper.StrictlySimple(true);
        clipper.AddPath(mPrivateData->mScaledPoints, ClipperLib::ptSubject, true);
        ClipperLib::Paths solution;
        // A union of the polygon with itself under the non-zero rule resolves self-crossings into
        // simple outlines; a figure eight comes out as two polygons. Holes arrive as separate
        // polygons as well.
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        appendSolution(solution, out);
    } catch (const std::exception& e) {
        JWLogError("splitOverlapPolygon failed: %s", e.what());
    }
}

} // namespace Core
} // namespace Orvane
