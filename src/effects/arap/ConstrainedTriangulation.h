#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Orvane {
namespace Core {
namespace ARAP {

struct TriangulationPoint {
    double x;
    double y;
};

// Constrained Delaunay triangulation of the inside of a simple polygon with
// interior points. Every contour edge is a triangle edge, no point is added
// or lost (a contour of m points with s interior points gives m − 2 + 2s
// triangles), and the other edges are Delaunay. Predicates are exact, so
// nearly collinear contours and nearly coincident points are still decided
// correctly.
class ConstrainedTriangulation {
public:
    // Triangles as point indices: the contour points are 0 … m−1, the
    // interior points follow in order; the same input gives the same list.
    // False, with no triangles, for fewer than 3 contour points, a contour
    // of zero area or crossing itself, a repeated point, or an interior point
    // that is not strictly inside the contour.
    static bool triangulate(const std::vector<TriangulationPoint>& contour,
                            const std::vector<TriangulationPoint>& interior,
                            std::vector<std::array<uint32_t, 3>>& triangles);
};

} // namespace ARAP
} // namespace Core
} // namespace Orvane
