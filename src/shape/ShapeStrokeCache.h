#pragma once

#include "shape/ShapeCache.h"

namespace Orvane {
namespace Core {

// Stroke geometry of a drawable shape: per contour one triangle strip that
// carries the body, the joins and, for open contours, both caps.
//
// The emitters write from index i into `out` and return the index after their
// last vertex. p is the cap point, (dx, dy) the unit direction of the stroke
// there and w the half width.
class ShapeStrokeCache : public ShapeCache {
public:
    explicit ShapeStrokeCache(DrawableShape* owner);
    ~ShapeStrokeCache() override = default;

    // Rebuilds from the owner's content shape; false (nothing rebuilt) when
    // the owner's vertex array is not empty and force is false.
    bool cacheShape(bool force) override;

    // Divisions of an arc of the given angle on a circle of radius r so that
    // no chord strays more than tol from the circle; at least 2.
    static int hvCurveDivsS(float r, float arc, float tol);

    static int buttCapStartS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy, float w,
                             float offset, float fringe);
    static int buttCapEndS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy, float w,
                           float offset, float fringe);
    static int squareCapStartS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy, float w,
                               float extension, float fringe);
    static int squareCapEndS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy, float w,
                             float extension, float fringe);
    static int roundCapStartS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy, float w,
                              int ncap);
    static int roundCapEndS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p, float dx, float dy, float w,
                            int ncap);
    // Round join at p1 between the segments of p0 and p1: 2n + 4 vertices with
    // n = clamp(ceil(turn / pi * ncap), 2, ncap).
    static int roundJoinS(ShapeVertexWriter& out, int i, const PathFlattenPoint& p0, const PathFlattenPoint& p1,
                          float lw, float rw, float lu, float ru, int ncap, float fringe);

    // Stroke widths are clamped to this many shape units.
    static constexpr float kMaxStrokeWidth = 200.0f;
};

} // namespace Core
} // namespace Orvane
