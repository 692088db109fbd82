/*
 * Triangulates a polygon with points inside it by letting CGAL triangulate the whole convex hull
 * and then keeping the faces that lie inside the contour. triangulate() first has checkInput
 * refuse input that CGAL could not handle or that would change the point numbering. It then
 * inserts the points in index order, ties the contour together with constraints and calls
 * markDomains, which floods outwards-in through markDepth and numbers each face by the contour
 * crossings needed to reach it. Faces of odd depth become the result, and their number is checked
 * against the count that the input must give.
 */
#include "effects/arap/ConstrainedTriangulation.h"

#include <cmath>
#include <exception>
#include <queue>
#include <set>
#include <utility>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "foundation/Log.h"

namespace Orvane {
namespace Core {
namespace ARAP {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<uint32_t, Kernel>;
using ConstrainedFaceBase = CGAL::Constrained_triangulation_face_base_2<Kernel>;
// Face info: nesting depth counted in contour crossings from the infinite
// face; odd depths are inside the polygon. -1 means not yet reached.
using FaceBase = CGAL::Triangulation_face_base_with_info_2<int, Kernel, ConstrainedFaceBase>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
// Constraints must never cross: a crossing would need a new vertex, which
// would break the one-to-one mapping to the caller's points.
using Triangulation =
    CGAL::Constrained_Delaunay_triangulation_2<Kernel, DataStructure, CGAL::No_constraint_intersection_tag>;
using Point = Kernel::Point_2;

// Breadth-first flood over faces not separated by a constraint, starting
// from `start` at `depth`; faces across a constraint are queued for the
// next depth.
void markDepth(Triangulation& triangulation, Triangulation::Face_handle start, int depth,
               std::queue<Triangulation::Edge>& border) {
    if (start->info() != -1) {
        return;
    }
    std::queue<Triangulation::Face_handle> queue;
    queue.push(start);
    while (!queue.empty()) {
        const Triangulation::Face_handle face = queue.front();
        queue.pop();
        // A face can be queued by several neighbours before its turn comes, so it may already have
        // its depth here.
        if (face->info() != -1) {
            continue;
        }
        face->info() = depth;
        for (int i = 0; i < 3; ++i) {
            const Triangulation::Face_handle neighbour = face->neighbor(i);
            if (neighbour->info() != -1) {
                continue;
            }
            // Edge(face, i) is the edge opposite vertex i, the one shared with neighbor(i). It is
            // stored from the side that already has its depth, so markDomains can read that depth
            // from edge.first and find the unvisited face across it.
            if (triangulation.is_constrained(Triangulation::Edge(face, i))) {
                border.push(Triangulation::Edge(face, i));
            } else {
                queue.push(neighbour);
            }
        }
    }
}

void markDomains(Triangulation& triangulation) {
    // The infinite faces must be reset too, because the flood starts from one of them and treats
    // any other value as visited.
    for (auto face = triangulation.all_faces_begin(); face != triangulation.all_faces_end(); ++face) {
        face->info() = -1;
    }
    std::queue<Triangulation::Edge> border;
    // Pockets between a concave contour and its convex hull are reached here without crossing a
    // constraint, so they get depth 0 and are dropped like the outside.
    markDepth(triangulation, triangulation.infinite_face(), 0, border);
    while (!border.empty()) {
        const Triangulation::Edge edge = border.front();
        border.pop();
        const Triangulation::Face_handle neighbour = edge.first->neighbor(edge.second);
        // Another border edge may have led to this face already; the first depth it got stands.
        if (neighbour->info() == -1) {
            markDepth(triangulation, neighbour, edge.first->info() + 1, border);
        }
    }
}

// The order of the checks matters: CGAL's polygon tests need finite coordinates, and orientation()
// and bounded_side() require a simple polygon.
bool checkInput(const std::vector<TriangulationPoint>& contour, const std::vector<TriangulationPoint>& interior,
                const CGAL::Polygon_2<Kernel>& polygon) {
    if (contour.size() < 3) {
        JWLogError("Triangulation: a contour needs at least 3 points, got %zu\n", contour.size());
        return false;
    }
    std::set<std::pair<double, double>> seen;
    for (const auto* points : {&contour, &interior}) {
        for (const TriangulationPoint& p : *points) {
            // The finite tests come before the insertion because a NaN would break the ordering of
            // the set. Points count as repeated only when both coordinates compare equal; nearly
            // coincident points pass.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !seen.emplace(p.x, p.y).second) {
                JWLogError("Triangulation: point (%f, %f) is repeated or not finite\n", p.x, p.y);
                return false;
            }
        }
    }
    if (!polygon.is_simple() || polygon.orientation() == CGAL::COLLINEAR) {
        JWLogError("Triangulation: the contour crosses itself or encloses no area\n");
        return false;
    }
    for (const TriangulationPoint& p : interior) {
        // A point lying on a contour edge is refused as well, since it would split that edge and
        // alter the expected triangle count.
        if (polygon.bounded_side(Point(p.x, p.y)) != CGAL::ON_BOUNDED_SIDE) {
            JWLogError("Triangulation: point (%f, %f) is not strictly inside the contour\n", p.x, p.y);
            return false;
        }
    }
    return true;
}

} // namespace

bool ConstrainedTriangulation::triangulate(const std::vector<TriangulationPoint>& contour,
                                           const std::vector<TriangulationPoint>& interior,
                                           std::vector<std::array<uint32_t, 3>>& triangles) {
    triangles.clear();
    try {
        CGAL::Polygon_2<Kernel> polygon;
        for (const TriangulationPoint& p : contour) {
            polygon.push_back(Point(p.x, p.y));
        }
        if (!checkInput(contour, interior, polygon)) {
            return false;
        }

        Triangulation triangulation;
        std::vector<Triangulation::Vertex_handle> ring;
        ring.reserve(contour.size());
        uint32_t index = 0;
        for (const TriangulationPoint& p : contour) {
            // The handles are kept because the constraints below join vertices that already exist.
            // The index stored in each vertex is what later turns a face back into the caller's
            // numbering.
            ring.push_back(triangulation.insert(Point(p.x, p.y)));
            ring.back()->info() = index++;
        }
        for (size_t i = 0; i < ring.size(); ++i) {
            // The modulo closes the ring: with four points the last constraint joins point 3 to
            // point 0.
            triangulation.insert_constraint(ring[i], ring[(i + 1) % ring.size()]);
        }
        for (const TriangulationPoint& p : interior) {
            // Numbering continues after the contour, so with four contour points the first
            // interior point is 4.
            triangulation.insert(Point(p.x, p.y))->info() = index++;
        }
        // Inserting at an occupied position returns the existing vertex, which would overwrite its
        // index and leave fewer vertices than indices.
        if (triangulation.number_of_vertices() != index) {
            JWLogError("Triangulation: points were merged\n");
            return false;
        }

        markDomains(triangulation);
        for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
            if (face->info() % 2 == 1) {
                triangles.push_back({face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()});
            }
        }
        // A square with one interior point must give 4 - 2 + 2 = 4 triangles. The subtraction
        // cannot wrap because checkInput has ensured at least three contour points.
        const size_t expected = contour.size() - 2 + 2 * interior.size();
        if (triangles.size() != expected) {
            JWLogError("Triangulation: %zu triangles where %zu were expected\n", triangles.size(), expected);
            triangles.clear();
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        // Constraints that intersect arrive here as a CGAL exception; the list is emptied below in
        // case some triangles had been added.
        JWLogError("Triangulation failed: %s\n", error.what());
    }
    triangles.clear();
    return false;
}

} // namespace ARAP
} // namespace Core
} // namespace Orvane
