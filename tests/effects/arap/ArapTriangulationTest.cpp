/*
 * Feeds contours with interior points to ConstrainedTriangulation::triangulate and judges the
 * returned index triples by geometry rather than against stored meshes. Shape builders supply most
 * contours, and expectValidTriangulation applies the small predicates to counts, area, edges and
 * the empty-circle condition. Indices number the contour points first and the interior points
 * after them, and the checks rebuild that order to turn an index into a position. Rejected input
 * must leave an empty list and a log message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "effects/arap/ConstrainedTriangulation.h"
#include "support/LogCapture.h"

using Orvane::Core::ARAP::ConstrainedTriangulation;
using Orvane::Core::ARAP::TriangulationPoint;
using Orvane::Test::LogCapture;
using Triangles = std::vector<std::array<uint32_t, 3>>;

namespace {

using Real = long double;

// Twice the signed area of a, b, c: positive when they turn counter-clockwise with y up, zero when
// collinear. For (0,0), (1,1e-10), (2,0) it is 1 * 0 - 1e-10 * 2 = -2e-10, so even a slight dent
// has a sign.
Real cross(const TriangulationPoint& a, const TriangulationPoint& b, const TriangulationPoint& c) {
    return (Real(b.x) - a.x) * (Real(c.y) - a.y) - (Real(b.y) - a.y) * (Real(c.x) - a.x);
}

// Shoelace sum over the edges, the modulo joining the last point to the first. The absolute value
// gives clockwise and counter-clockwise contours the same area.
Real polygonArea(const std::vector<TriangulationPoint>& polygon) {
    Real area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const TriangulationPoint& a = polygon[i];
        const TriangulationPoint& b = polygon[(i + 1) % polygon.size()];
        area += Real(a.x) * b.y - Real(b.x) * a.y;
    }
    return std::fabs(area) / 2;
}

// Even-odd rule; points on the boundary do not occur for centroids.
bool inside(const std::vector<TriangulationPoint>& polygon, Real x, Real y) {
    bool in = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Real xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
        // The two comparisons differ only when the edge spans y, so a horizontal edge never
        // reaches the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
            in = !in;
        }
    }
    return in;
}

// > 0 when d is strictly inside the circle through the counter-clockwise a, b, c.
Real inCircle(const TriangulationPoint& a, const TriangulationPoint& b, const TriangulationPoint& c,
              const TriangulationPoint& d) {
    // Moving d to the origin reduces the test to a 3x3 determinant. Its sign flips if a, b, c run
    // clockwise, which is why the caller orders them first.
    const Real ax = Real(a.x) - d.x, ay = Real(a.y) - d.y;
    const Real bx = Real(b.x) - d.x, by = Real(b.y) - d.y;
    const Real cx = Real(c.x) - d.x, cy = Real(c.y) - d.y;
    return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
           (cx * cx + cy * cy) * (ax * by - bx * ay);
}

// Checks everything a constrained Delaunay triangulation of the polygon with
// the interior points promises.
void expectValidTriangulation(const std::vector<TriangulationPoint>& contour,
                              const std::vector<TriangulationPoint>& interior, const Triangles& triangles) {
    std::vector<TriangulationPoint> points = contour;
    points.insert(points.end(), interior.begin(), interior.end());
    const size_t m = contour.size(), s = interior.size();
    // Each interior point adds two triangles to the m - 2 of the bare contour: 4 corners and 3
    // pins give 2 + 6 = 8. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(triangles.size(), m - 2 + 2 * s);

    // Undirected edge → the vertices opposite it.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> opposite;
    std::set<uint32_t> used;
    Real area = 0;
    for (const auto& t : triangles) {
        for (uint32_t index : t) {
            ASSERT_LT(index, points.size());
            used.insert(index);
        }
        const Real twiceArea = cross(points[t[0]], points[t[1]], points[t[2]]);
        EXPECT_GT(std::fabs(twiceArea), 0) << "degenerate triangle";
        area += std::fabs(twiceArea) / 2;
        const Real cx = (Real(points[t[0]].x) + points[t[1]].x + points[t[2]].x) / 3;
        const Real cy = (Real(points[t[0]].y) + points[t[1]].y + points[t[2]].y) / 3;
        EXPECT_TRUE(inside(contour, cx, cy)) << "centroid (" << double(cx) << ", " << double(cy) << ")";
        for (int j = 0; j < 3; ++j) {
            const uint32_t a = t[j], b = t[(j + 1) % 3];
            // Sorting the two ends makes neighbours that walk the edge in opposite directions
            // share one entry.
            opposite[{std::min(a, b), std::max(a, b)}].push_back(t[(j + 2) % 3]);
        }
    }
    EXPECT_EQ(used.size(), points.size()) << "a point is in no triangle";
    // An overlap would push the sum above the contour's area and a gap would pull it below.
    // Unsigned areas are summed, so a flipped triangle cannot cancel another.
    EXPECT_NEAR(double(area), double(polygonArea(contour)), 1e-9 * double(polygonArea(contour)));

    std::set<std::pair<uint32_t, uint32_t>> contourEdges;
    for (uint32_t i = 0; i < m; ++i) {
        const uint32_t j = static_cast<uint32_t>((i + 1) % m);
        contourEdges.insert({std::min(i, j), std::max(i, j)});
        EXPECT_EQ(opposite.count({std::min(i, j), std::max(i, j)}), 1u) << "contour edge " << i << " missing";
    }
    for (const auto& [edge, across] : opposite) {
        if (contourEdges.count(edge)) {
            EXPECT_EQ(across.size(), 1u);
            continue;
        }
        ASSERT_EQ(across.size(), 2u) << "inner edge " << edge.first << "-" << edge.second;
        // The circle through one side's triangle holds no vertex of the other.
        TriangulationPoint a = points[edge.first], b = points[edge.second];
        const TriangulationPoint c = points[across[0]], d = points[across[1]];
        // inCircle needs a, b, c counter-clockwise. Swapping a and b reverses the turn without
        // changing the circle.
        if (cross(a, b, c) < 0) {
            std::swap(a, b);
        }
        // The determinant grows with the fourth power of length, so it is divided by one; the + 1
        // keeps the divisor at 1 or more. The small positive limit admits four points on one
        // circle, where either diagonal is valid.
        const Real scale = std::pow(std::fabs(Real(a.x) - c.x) + std::fabs(Real(a.y) - c.y) + 1, 4);
        EXPECT_LE(double(inCircle(a, b, c, d) / scale), 1e-12) << "edge " << edge.first << "-" << edge.second;
    }
}

std::vector<TriangulationPoint> square() {
    return {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
}

std::vector<TriangulationPoint> star() {
    std::vector<TriangulationPoint> points;
    for (int i = 0; i < 10; ++i) {
        const double angle = i * 3.14159265358979323846 / 5;
        // Tips at radius 100 alternate with notches at 40, 36 degrees apart: point 0 is (100, 0),
        // point 1 about (32.4, 23.5).
        const double radius = i % 2 == 0 ? 100 : 40;
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

std::vector<TriangulationPoint> reversed(std::vector<TriangulationPoint> points) {
    std::reverse(points.begin(), points.end());
    return points;
}

std::vector<TriangulationPoint> blob() {
    std::vector<TriangulationPoint> points;
    for (int i = 0; i < 200; ++i) {
        const double angle = i * 2 * 3.14159265358979323846 / 200;
        // The radius stays between 70 and 130, so the outline goes round the origin without
        // crossing itself, and the pins used with it, at most about 51 from the origin, lie
        // inside.
        const double radius = 100 + 20 * std::sin(3 * angle) + 10 * std::cos(5 * angle);
        points.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return points;
}

// A bottom edge of 100 nearly collinear points, alternately 1e-10 off the line.
std::vector<TriangulationPoint> nearlyStraightEdge() {
    std::vector<TriangulationPoint> points;
    for (int i = 0; i <= 100; ++i) {
        // The odd points rise towards the interior and so form reflex corners with a cross product
        // of only -2e-10.
        points.push_back({double(i), i % 2 ? 1e-10 : 0.0});
    }
    points.push_back({100, 50});
    points.push_back({0, 50});
    return points;
}

struct TriangulationCase {
    const char* name;
    std::vector<TriangulationPoint> contour;
    std::vector<TriangulationPoint> interior;
};

} // namespace

TEST(ArapTriangulationTest, ShapesWithPinsGiveConstrainedDelaunayTriangles) {
    const TriangulationCase cases[] = {
        {"square", square(), {{30, 30}, {70, 40}, {50, 75}}},
        {"concave L", {{0, 0}, {100, 0}, {100, 40}, {40, 40}, {40, 100}, {0, 100}}, {{20, 20}, {70, 20}, {20, 70}}},
        {"star", star(), {{0, 0}, {10, 5}}},
        {"clockwise star without pins", reversed(star()), {}},
        {"blob", blob(), {{0, 0}, {30, 10}, {-40, -20}, {10, -50}}},
        {"nearly straight edge", nearlyStraightEdge(), {{50, 25}, {50, 1e-6}}},
    };
    for (const TriangulationCase& c : cases) {
        SCOPED_TRACE(c.name);
        Triangles triangles;
        ASSERT_TRUE(ConstrainedTriangulation::triangulate(c.contour, c.interior, triangles));
        expectValidTriangulation(c.contour, c.interior, triangles);

        // A second run on the same input must give the same triangles in the same order.
        Triangles again;
        ASSERT_TRUE(ConstrainedTriangulation::triangulate(c.contour, c.interior, again));
        EXPECT_EQ(again, triangles);
    }
}

// The puppet mesh's two rounds: pins first, then the centroids of the first
// round's triangles as more interior points.
TEST(ArapTriangulationTest, PinsThenTheirCentroidsRefineTheSquare) {
    std::vector<TriangulationPoint> pins = {{30, 30}, {70, 40}, {50, 75}};
    Triangles first;
    ASSERT_TRUE(ConstrainedTriangulation::triangulate(square(), pins, first));
    ASSERT_EQ(first.size(), 8u);

    std::vector<TriangulationPoint> points = square();
    points.insert(points.end(), pins.begin(), pins.end());
    // The pins go first again and keep indices 4 to 6, and the eight centroids follow as 7 to 14.
    // With 11 interior points the count is 2 + 22 = 24.
    std::vector<TriangulationPoint> refined = pins;
    for (const auto& t : first) {
        refined.push_back({(points[t[0]].x + points[t[1]].x + points[t[2]].x) / 3,
                           (points[t[0]].y + points[t[1]].y + points[t[2]].y) / 3});
    }
    Triangles second;
    ASSERT_TRUE(ConstrainedTriangulation::triangulate(square(), refined, second));
    EXPECT_EQ(second.size(), 24u);
    expectValidTriangulation(square(), refined, second);
}

TEST(ArapTriangulationTest, BadInputFailsWithoutTriangles) {
    // The first five cases spoil the contour, the last five the pins. The self-crossing one meets
    // itself at (50, 50).
    const TriangulationCase cases[] = {
        {"two points", {{0, 0}, {10, 0}}, {}},
        {"no points", {}, {}},
        {"zero area", {{0, 0}, {50, 0}, {100, 0}}, {}},
        {"self-crossing", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, {}},
        {"repeated contour point", {{0, 0}, {100, 0}, {100, 100}, {100, 0}, {0, 100}}, {}},
        {"pin on an edge", square(), {{100, 50}}},
        {"pin outside", square(), {{150, 50}}},
        {"pin on a corner", square(), {{0, 0}}},
        {"pin on another pin", square(), {{30, 30}, {60, 60}, {30, 30}}},
        {"not finite", square(), {{NAN, 10}}},
    };
    for (const TriangulationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A leftover triangle goes in, so the empty check proves that failure clears the caller's
        // list.
        Triangles triangles = {{1, 2, 3}};
        LogCapture log;
        EXPECT_FALSE(ConstrainedTriangulation::triangulate(c.contour, c.interior, triangles));
        EXPECT_TRUE(triangles.empty());
        EXPECT_NE(log.stop().find("Triangulation"), std::string::npos);
    }
}
