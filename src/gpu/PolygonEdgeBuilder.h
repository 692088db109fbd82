#pragma once

#include <cstddef>
#include <vector>

#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

// Gives a polygon drawn on the GPU a soft, anti-aliased border without
// multisampling. From a closed outline and per-corner texture coordinates it
// builds an inner outline, inset by half the edge width (the body to draw),
// and a ring of triangles out to the outline outset by half the width, whose
// coverage (the fourth coordinate) is 1 inside and 0 outside.
//
// Ring vertices are six floats (x, y, u, v, z, w), a triangle strip of
// 2 (n + 1) vertices for n outline points. For an outline running clockwise on
// screen (y down), the inner points lie inside the polygon.
class PolygonEdgeBuilder {
public:
    PolygonEdgeBuilder();

    // Stores width x 1.01: the full width of the soft border in outline units.
    void setEdgeWidth(float width);
    // The caller's outline (closed implicitly); kept by pointer, not owned.
    void setVertexBuffer(std::vector<Vec2>* outline);
    // One (u, v, z) per outline point; kept by pointer, not owned. Clears the
    // built coordinates.
    void setTextureCoordsBuffer3(std::vector<Vec3>* coords);
    size_t textureCoordSize() const;

    // Builds the outlines and the ring. Builds nothing unless the edge width
    // is above 2e-6, both inputs are set, the outline has more than 2 points
    // and there is exactly one coordinate per point.
    void build();
    void clear();

    const std::vector<float>& result() const { return mResult; }
    const std::vector<Vec2>& innerVertices() const { return mInnerVertices; }
    const std::vector<Vec2>& outerVertices() const { return mOuterVertices; }

private:
    std::vector<Vec2>* mInputOutline;
    std::vector<Vec3>* mInputCoords;
    std::vector<Vec2> mInnerVertices;
    std::vector<Vec2> mOuterVertices;
    std::vector<Vec4> mInnerCoords;
    std::vector<Vec4> mOuterCoords;
    std::vector<float> mResult;
    float mEdgeWidth;
};

} // namespace Core
} // namespace Orvane
