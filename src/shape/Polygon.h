#pragma once

#include <memory>
#include <vector>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class PolygonPrivateData;
class Shape;

// Scale of the integer copy of the points that polygon clipping works on.
const int kPrecisionScale = 100;

// A closed outline (last point joins the first) with area, inside test,
// curve smoothing, flattening and offset/overlap operations for the
// deformation effects.
class Polygon {
public:
    Polygon();
    explicit Polygon(const std::vector<Vec2>& points);
    Polygon(const Polygon&) = delete;
    Polygon& operator=(const Polygon&) = delete;
    virtual ~Polygon();

    const std::vector<Vec2>& points() const { return mPoints; }
    int getPointCount() const { return static_cast<int>(mPoints.size()); }
    const PolygonPrivateData* privateScaledPoints() const { return mPrivateData.get(); }

    void addPoint(const Vec2& p);
    void addPoint(float x, float y);
    void clear();

    float getArea() const;
    // Even-odd crossing test; points on an edge can count as inside.
    bool isPointInside(const Vec2& p) const;
    // One open path fitted through the points (error: squared-distance
    // tolerance); the caller owns the shape.
    Shape* smoothToShape(float error) const;
    // Replaces the points by the flattened outline of the shape.
    void flatFromShape(Shape* shape, float precision);
    // Offsets the outline by delta (positive grows) with miter joins; appends
    // new polygons (caller owns them) to out.
    void expandPolygon(std::vector<Polygon*>& out, float delta) const;
    // Splits a self-overlapping outline into simple polygons appended to out.
    void splitOverlapPolygon(std::vector<Polygon*>& out) const;

private:
    std::vector<Vec2> mPoints;
    std::unique_ptr<PolygonPrivateData> mPrivateData;
};

} // namespace Core
} // namespace Orvane
