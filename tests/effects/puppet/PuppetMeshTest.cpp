/*
 * Checks PuppetMesh without drawing: how commit turns an outline and its pins into a triangle
 * mesh, and how that mesh follows when pins move. The order of calls matters, with pins added
 * first, then commit, then updateControlPoint for new positions and updateDeformedMesh to apply
 * them. Vertices are numbered contour first, pins next and refinement centroids last, and the
 * expected counts follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "effects/puppet/PuppetMesh.h"
#include "shape/Polygon.h"
#include "support/LogCapture.h"

using namespace Orvane::Core;

namespace {

Polygon square(float a, float b) {
    return Polygon({Vec2(a, a), Vec2(b, a), Vec2(b, b), Vec2(a, b)});
}

Vec2 vertex(const PuppetMesh& mesh, unsigned i) {
    Vec3 p;
    mesh.mesh().GetVertex(i, p);
    return Vec2(p.x, p.y);
}

// Stores each edge with the smaller index first, so an edge shared by two triangles is one entry
// whichever way they walk it.
std::set<std::pair<unsigned, unsigned>> triangleEdges(const PuppetMesh& mesh) {
    std::set<std::pair<unsigned, unsigned>> edges;
    const std::vector<uint32_t>& t = mesh.mesh().GetTriangles();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            const unsigned a = t[i + k];
            const unsigned b = t[i + (k + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    return edges;
}

} // namespace

TEST(PuppetMesh, CommitBuildsContourPinsAndRefinement) {
    Polygon outline = square(10, 90);
    PuppetMesh mesh(&outline, Vec2(100, 100));
    mesh.addControlPoint(40, 50);
    mesh.addControlPoint(60, 50);
    mesh.commit();
    ASSERT_NE(mesh.contour(), nullptr);
    const unsigned m = static_cast<unsigned>(mesh.contour()->getPointCount());
    ASSERT_GE(m, 4u);
    // With m contour points and 2 pins the first round yields m - 2 + 4 = m + 2 triangles, whose
    // centroids become vertices: m + 2 + (m + 2) = 2m + 4. The second round has m + 4 interior
    // points and gives m - 2 + 2(m + 4) = 3m + 6 triangles. For m = 4 that is 12 vertices and 18
    // triangles.
    EXPECT_EQ(mesh.mesh().GetNumVertices(), 2 * m + 4);
    EXPECT_EQ(mesh.mesh().GetNumTriangles(), 3 * m + 6);
    EXPECT_EQ(mesh.controlPointVertices(), (std::vector<unsigned>{m, m + 1}));
    // No pin has moved: the mesh rests exactly where it was built.
    EXPECT_EQ(vertex(mesh, m), Vec2(40, 50));
    EXPECT_EQ(vertex(mesh, m + 1), Vec2(60, 50));
    for (unsigned i = 0; i < m; ++i) {
        EXPECT_EQ(vertex(mesh, i), mesh.contour()->points()[i]) << i;
    }
    for (unsigned i = 0; i < mesh.mesh().GetNumVertices(); ++i) {
        Vec2 uv;
        mesh.mesh().GetTextureCoords(i, uv);
        const Vec2 p = vertex(mesh, i);
        // Texture coordinates are rest positions divided by the 100 x 100 size given to the
        // constructor.
        EXPECT_NEAR(uv.x, p.x / 100.0f, 1e-6f) << i;
        EXPECT_NEAR(uv.y, p.y / 100.0f, 1e-6f) << i;
    }
    // The contour is grown past the outline and is kept as triangle edges.
    const std::set<std::pair<unsigned, unsigned>> edges = triangleEdges(mesh);
    for (unsigned i = 0; i < m; ++i) {
        const unsigned j = (i + 1) % m;
        EXPECT_EQ(edges.count({std::min(i, j), std::max(i, j)}), 1u) << i;
    }
    const Rect box = mesh.getBoundingBox();
    EXPECT_LT(box.x, 10.0f);
    EXPECT_GT(box.x + box.z, 90.0f);

    // A second commit builds nothing; a late pin gets no vertex.
    const std::vector<uint32_t> triangles = mesh.mesh().GetTriangles();
    mesh.addControlPoint(50, 30);
    mesh.commit();
    EXPECT_EQ(mesh.mesh().GetTriangles(), triangles);
    EXPECT_EQ(mesh.controlPointVertices().size(), 2u);
    // Pin 2 came after the first commit and has no vertex, so moving it must leave the mesh at
    // rest.
    mesh.updateControlPoint(2, Vec2(0, 0));
    mesh.updateDeformedMesh();
    EXPECT_EQ(vertex(mesh, m), Vec2(40, 50));
}

TEST(PuppetMesh, PinMovesOnlyAfterCommitAndInRange) {
    Polygon outline = square(10, 90);
    PuppetMesh mesh(&outline, Vec2(100, 100));
    mesh.addControlPoint(40, 50);
    mesh.addControlPoint(60, 50);
    mesh.updateControlPoint(0, Vec2(0, 0)); // before commit: ignored
    EXPECT_EQ(mesh.getControlPointLocation(0), Vec2(40, 50));
    EXPECT_EQ(mesh.getBoundingBox().z, 0.0f);
    mesh.commit();
    mesh.updateDeformedMesh();
    // A copy taken after one updateDeformedMesh, so the exact comparison below sets the results of
    // two such calls side by side.
    const std::vector<float> rest = mesh.mesh().GetVertices();
    // The pin count is the first index out of range.
    mesh.updateControlPoint(mesh.getControlPointCount(), Vec2(0, 0));
    mesh.updateDeformedMesh();
    EXPECT_EQ(mesh.mesh().GetVertices(), rest);
    EXPECT_EQ(mesh.getControlPointLocation(7), Vec2(0, 0));

    // Both pins shifted by the same amount: the whole mesh follows rigidly.
    mesh.updateControlPoint(0, Vec2(52, 50));
    mesh.updateControlPoint(1, Vec2(72, 50));
    mesh.updateDeformedMesh();
    EXPECT_EQ(mesh.getControlPointLocation(0), Vec2(52, 50));
    const std::vector<float>& moved = mesh.mesh().GetVertices();
    // A vertex takes four floats, x and y first. Both pins moved 12 in x, so a mesh that keeps its
    // shape shifts by 12 throughout.
    for (size_t i = 0; i < rest.size(); i += 4) {
        EXPECT_NEAR(moved[i], rest[i] + 12.0f, 1e-2f) << i / 4;
        EXPECT_NEAR(moved[i + 1], rest[i + 1], 1e-2f) << i / 4;
    }
}

TEST(PuppetMesh, DuplicateContourPointsBecomeOneVertex) {
    // A doubled outline corner, and one within 1e-7 of another.
    Polygon outline({Vec2(10, 10), Vec2(90, 10), Vec2(90, 10), Vec2(90, 90), Vec2(10, 90), Vec2(10.0000001f, 90)});
    // In float, 10.0000001 rounds to 10, so both pairs are exact duplicates by the time they get
    // here.
    PuppetMesh mesh(&outline, Vec2(100, 100));
    mesh.addControlPoint(50, 50);
    mesh.commit();
    ASSERT_NE(mesh.contour(), nullptr);
    const std::vector<Vec2>& c = mesh.contour()->points();
    for (size_t i = 0; i < c.size(); ++i) {
        for (size_t j = i + 1; j < c.size(); ++j) {
            EXPECT_FALSE(c[i] == c[j]) << i << " " << j;
        }
    }
    // The contour points, one pin and c.size() - 2 + 2 centroids add up to 2 * c.size() + 1.
    EXPECT_EQ(mesh.mesh().GetNumVertices(), 2 * c.size() + 1);
}

TEST(PuppetMesh, BadInputLeavesTheMeshEmpty) {
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        std::vector<Vec2> pins;
        bool warns;
    };
    // An outline without area fails quietly, while a proper outline whose pins cannot be
    // triangulated must log a warning.
    const Case cases[] = {
        {"two points", {Vec2(10, 10), Vec2(90, 90)}, {Vec2(50, 50)}, false},
        {"no area", {Vec2(10, 10), Vec2(50, 10), Vec2(90, 10)}, {}, false},
        {"empty", {}, {}, false},
        {"pin outside", {Vec2(10, 10), Vec2(90, 10), Vec2(90, 90), Vec2(10, 90)}, {Vec2(300, 50)}, true},
        {"pins coincide", {Vec2(10, 10), Vec2(90, 10), Vec2(90, 90), Vec2(10, 90)}, {Vec2(50, 50), Vec2(50, 50)},
         true},
    };
    for (const Case& c : cases) {
        Polygon outline(c.outline);
        PuppetMesh mesh(&outline, Vec2(100, 100));
        for (const Vec2& p : c.pins) {
            mesh.addControlPoint(p.x, p.y);
        }
        Orvane::Test::LogCapture log;
        mesh.commit();
        // Moving a pin and updating after a failed commit must not bring any triangles into being.
        mesh.updateControlPoint(0, Vec2(1, 1));
        mesh.updateDeformedMesh();
        EXPECT_EQ(mesh.mesh().GetNumTriangles(), 0u) << c.name;
        EXPECT_EQ(mesh.getBoundingBox().z, 0.0f) << c.name;
        EXPECT_EQ(log.stop().find("PuppetMesh") != std::string::npos, c.warns) << c.name;
    }
    // A null outline is accepted and commits to an empty mesh.
    PuppetMesh none(nullptr, Vec2(10, 10));
    none.commit();
    EXPECT_EQ(none.mesh().GetNumVertices(), 0u);
}
