/*
 * Checks the mesh deformer on a small grid whose deformed positions can be worked out by hand or
 * by a second calculation. A deformer takes its rest shape from a mesh, is given target positions
 * for some vertices, the handles, and writes the solved positions back into a mesh. The tests
 * cover the result with and without the rigid step, the matrices behind it, when the setup is
 * computed again, the mapping back to the rest shape, and input for which the setup fails.
 * Captured log text shows whether a setup ran.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "effects/arap/RigidMeshDeformer2D.h"
#include "effects/arap/TriangleMesh.h"
#include "foundation/Log.h"
#include "support/LogCapture.h"

using namespace Orvane::Core;
using Orvane::Core::ARAP::RigidMeshDeformer2D;
using Orvane::Core::ARAP::TriangleMesh;
using Orvane::Test::LogCapture;

namespace {

// In mesh units, where a grid cell is 50 wide.
constexpr float kTolerance = 0.01f;

// 3 × 3 grid: vertex 3j + i at (50i, 50j), two triangles per cell; with an
// offset the grid is sheared so that the triangles differ.
TriangleMesh grid(float shear = 0.0f) {
    // The shift in x grows with the square of the row, so the rows move by different amounts and
    // the cells differ in shape. With a shear of 7, vertex 8 lies at (100 + 28, 100 + 14) = (128,
    // 114).
    TriangleMesh mesh;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            mesh.AppendVertex(Vec3(50.0f * i + shear * j * j, 50.0f * j + shear * i, 0));
        }
    }
    // Both triangles of a cell share the diagonal from its first to its last vertex and wind the
    // same way. The grid is thus symmetric about vertex 4, which some expected values rely on.
    const unsigned triangles[8][3] = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4},
                                      {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};
    for (const auto& t : triangles) {
        mesh.AppendTriangle(t[0], t[1], t[2]);
    }
    return mesh;
}

Vec2 vertexOf(const TriangleMesh& mesh, unsigned i) {
    Vec3 position;
    mesh.GetVertex(i, position);
    return Vec2(position.x, position.y);
}

// The mesh is both the source of the rest shape and the place the result is written to; the
// deformer keeps the rest positions itself, and GetInitialVert returns them after a solve. Handles
// stay in the deformer between calls of solve, so an empty list solves again with the handles
// already set.
class ArapDeformerTest : public testing::Test {
protected:
    // Solves with the handles at the targets and writes into the mesh.
    void solve(const std::vector<std::pair<unsigned, Vec2>>& handles, bool rigid) {
        for (const auto& handle : handles) {
            deformer.SetDeformedHandle(handle.first, handle.second);
        }
        // Takes the solver's messages while it runs, since tests that use this helper look at
        // positions.
        LogCapture quiet;
        deformer.UpdateDeformedMesh(&mesh, rigid);
    }

    void expectAt(unsigned vertex, const Vec2& expected, float tolerance = kTolerance) {
        const Vec2 actual = vertexOf(mesh, vertex);
        EXPECT_NEAR(actual.x, expected.x, tolerance) << "vertex " << vertex;
        EXPECT_NEAR(actual.y, expected.y, tolerance) << "vertex " << vertex;
    }

    void SetUp() override { deformer.InitializeFromMesh(&mesh); }

    TriangleMesh mesh = grid();
    RigidMeshDeformer2D deformer;
};

} // namespace

// Two handles give four coordinates, just enough to fix a shift, a turn and a scale. The targets
// here keep the rest distance between vertices 0 and 8, so the scale is 1, the rigid step has
// nothing to correct, and both modes must agree. In the quarter turn, vertex 1 goes from (50, 0)
// to (100, 50).
TEST_F(ArapDeformerTest, RigidMotionsOfTwoHandlesMoveEveryVertexAlike) {
    struct Case {
        const char* name;
        Vec2 target0;
        Vec2 target8;
        // Where the motion takes a rest point.
        Vec2 (*motion)(const Vec2&);
    };
    const Case cases[] = {
        {"rest", Vec2(0, 0), Vec2(100, 100), [](const Vec2& p) { return p; }},
        {"translated", Vec2(13, -7), Vec2(113, 93), [](const Vec2& p) { return p + Vec2(13, -7); }},
        {"turned 90 degrees about (50, 50)", Vec2(100, 0), Vec2(0, 100),
         [](const Vec2& p) { return Vec2(100 - p.y, p.x); }},
    };
    for (const Case& c : cases) {
        for (bool rigid : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (rigid ? " rigid" : " similarity"));
            // The mesh still holds the positions of the previous solve, and initializing from
            // those would make them the new rest shape.
            mesh = grid();
            deformer.InitializeFromMesh(&mesh);
            solve({{0, c.target0}, {8, c.target8}}, rigid);
            for (unsigned i = 0; i < 9; ++i) {
                expectAt(i, c.motion(deformer.GetInitialVert(i)));
            }
        }
    }
}

TEST_F(ArapDeformerTest, StretchedHandlesGiveTheSimilarityThenTheRigidFit) {
    solve({{0, Vec2(0, 0)}, {8, Vec2(130, 100)}}, false);
    expectAt(2, Vec2(115, -15));
    expectAt(4, Vec2(65, 50));

    // Same handles, now with the rigid step, which takes back part of the enlargement: vertex 2
    // moves from (115, -15) to (108.113, -6.047). By the symmetry of the grid, vertex 4 stays
    // midway between the handles, and vertices 2 and 6 mirror each other about it: their x values
    // add up to 130 and their y values to 100.
    solve({}, true);
    expectAt(1, Vec2(57.414f, -0.441f));
    expectAt(2, Vec2(108.113f, -6.047f));
    expectAt(4, Vec2(65, 50));
    expectAt(6, Vec2(21.887f, 106.047f));
    // Handles sit exactly on their targets.
    EXPECT_EQ(vertexOf(mesh, 0), Vec2(0, 0));
    EXPECT_EQ(vertexOf(mesh, 8).x, 130.0f);
    EXPECT_EQ(vertexOf(mesh, 8).y, 100.0f);
}

// No single similarity meets these three targets, so the free vertices share out the distortion.
// The rigid step then draws vertex 6 back toward its rest distance of 100 from vertex 0: the
// distance is about 120.4 before it and 110.8 after.
TEST_F(ArapDeformerTest, ThreeHandles) {
    solve({{0, Vec2(0, 0)}, {2, Vec2(100, 0)}, {8, Vec2(130, 100)}}, false);
    expectAt(4, Vec2(60, 55));
    expectAt(6, Vec2(10, 120));
    solve({}, true);
    expectAt(4, Vec2(61.022f, 54.904f));
    expectAt(6, Vec2(19.060f, 109.100f));
    EXPECT_EQ(vertexOf(mesh, 2), Vec2(100, 0));
}

// wᵀ·G·w against the energy summed directly in double precision.
TEST(ArapDeformerMathTest, OrientationMatrixIsTheSimilarityEnergy) {
    TriangleMesh mesh = grid(7.0f);
    RigidMeshDeformer2D deformer;
    deformer.InitializeFromMesh(&mesh);
    // Vertex i gets row i, so in w its x is entry 2i and its y entry 2i + 1, and the loop below
    // can index w by the triangle's vertex numbers.
    std::vector<uint32_t> rows(9);
    for (uint32_t i = 0; i < 9; ++i) {
        rows[i] = i;
    }
    const Eigen::MatrixXd g = deformer.BuildOrientationMatrix(rows).cast<double>();

    std::mt19937 random(26);
    std::uniform_real_distribution<double> coordinate(-100.0, 200.0);
    for (int trial = 0; trial < 5; ++trial) {
        Eigen::VectorXd w(18);
        for (Eigen::Index i = 0; i < w.size(); ++i) {
            w(i) = coordinate(random);
        }
        // Each triangle adds three terms, one with each corner as origin. A term measures how far
        // corner r is from the place its rest coordinates give it relative to the edge from p to
        // q. On the unsheared grid, triangle 0, 1, 4 has e = (50, 0) and ePerp = (0, -50), so
        // corner 4 at (50, 50) has coordinates (1, -1) and the residual at rest is zero.
        double energy = 0.0;
        for (const RigidMeshDeformer2D::Triangle& triangle : deformer.GetTriangles()) {
            for (int j = 0; j < 3; ++j) {
                const Eigen::Vector2d p = w.segment<2>(2 * triangle.nVerts[j]);
                const Eigen::Vector2d q = w.segment<2>(2 * triangle.nVerts[(j + 1) % 3]);
                const Eigen::Vector2d r = w.segment<2>(2 * triangle.nVerts[(j + 2) % 3]);
                const Eigen::Vector2d e = q - p;
                const Eigen::Vector2d ePerp(e.y(), -e.x());
                const Eigen::Vector2d residual =
                    r - p - triangle.vTriCoords[j].x * e - double(triangle.vTriCoords[j].y) * ePerp;
                energy += residual.squaredNorm();
            }
        }
        // The tolerance is relative, as random coordinates up to 200 make the energy large and the
        // deformer's matrix is cast up from a lower precision.
        EXPECT_NEAR(w.dot(g * w), energy, 1e-4 * energy) << trial;
    }
}

// −F⁻¹·C·d against the least-squares corners 0 and 1 of a similar copy of
// the triangle fitted to the deformed corners d.
TEST(ArapDeformerMathTest, TriangleFitIsTheLeastSquaresSimilarCopy) {
    TriangleMesh mesh = grid(7.0f);
    RigidMeshDeformer2D deformer;
    deformer.InitializeFromMesh(&mesh);
    deformer.SetDeformedHandle(0, Vec2(0, 0));
    deformer.SetDeformedHandle(8, Vec2(100, 100));
    {
        LogCapture quiet;
        // Asks for the setup without a solve. The handles come first, and the validity check below
        // guards the reading of mF and mC.
        deformer.ForceValidation();
    }
    ASSERT_TRUE(deformer.IsSetupValid());

    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-50.0, 150.0);
    for (const RigidMeshDeformer2D::Triangle& triangle : deformer.GetTriangles()) {
        Eigen::Matrix<double, 6, 1> d;
        for (int i = 0; i < 6; ++i) {
            d(i) = coordinate(random);
        }
        // The coordinates of corner 2 relative to the edge from corner 0 to corner 1, the only
        // shape data the fit needs.
        const double x0 = triangle.vTriCoords[0].x;
        const double y0 = triangle.vTriCoords[0].y;
        // Rows: f0 − d0, f1 − d1, f0 + x0·(f1 − f0) + y0·(f1 − f0)⊥ − d2.
        Eigen::Matrix<double, 6, 4> a;
        a << 1, 0, 0, 0, //
            0, 1, 0, 0,  //
            0, 0, 1, 0,  //
            0, 0, 0, 1,  //
            1 - x0, -y0, x0, y0, //
            y0, 1 - x0, -y0, x0;
        // Six equations for four unknowns, solved through the normal equations. The first four
        // rows of a are the identity, so its columns are independent and the solution is unique
        // for any x0 and y0.
        const Eigen::Vector4d expected = (a.transpose() * a).ldlt().solve(a.transpose() * d);
        // The product has no inverse and no minus sign because mF and mC between them already
        // carry both.
        const Eigen::Vector4d actual =
            (triangle.mF.cast<double>() * (triangle.mC.cast<double>() * d));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(actual(i), expected(i), 1e-3) << i;
        }
    }
}

// The matrices depend on which vertices are handles and not on where their targets are. Moving
// handle 8 must therefore log no setup, while adding or removing handle 2 must log one.
TEST_F(ArapDeformerTest, SetupRunsOnlyWhenTheHandleSetChanges) {
    deformer.SetDeformedHandle(0, Vec2(0, 0));
    deformer.SetDeformedHandle(8, Vec2(130, 100));
    LogCapture first;
    deformer.UpdateDeformedMesh(&mesh, true);
    const std::string setupLog = first.stop();
    EXPECT_NE(setupLog.find("Computing matrices for mesh with 9 verts....this might take a while..."),
              std::string::npos)
        << setupLog;
    const size_t residual = setupLog.find("    (test) Residual is ");
    ASSERT_NE(residual, std::string::npos) << setupLog;
    // 23 is the length of the searched label, so the number starts right there; stod stops at the
    // first character that does not belong to it.
    EXPECT_NEAR(std::stod(setupLog.substr(residual + 23)), 4500.0, 0.01);
    EXPECT_NE(setupLog.find("Done!"), std::string::npos);

    // Capturing starts before the change, so the returned text covers both the change and the
    // update after it.
    const auto logOf = [&](const std::function<void()>& change) {
        LogCapture log;
        change();
        deformer.UpdateDeformedMesh(&mesh, true);
        return log.stop();
    };
    EXPECT_EQ(logOf([&] { deformer.SetDeformedHandle(8, Vec2(120, 90)); }).find("Computing"), std::string::npos);
    EXPECT_NE(logOf([&] { deformer.SetDeformedHandle(2, Vec2(100, 0)); }).find("Computing"), std::string::npos);
    EXPECT_NE(logOf([&] { deformer.RemoveHandle(2); }).find("Done!"), std::string::npos);
    EXPECT_EQ(logOf([&] {}).find("Computing"), std::string::npos);

    // One handle left: no solve, the rest positions.
    EXPECT_EQ(logOf([&] { deformer.RemoveHandle(8); }).find("Computing"), std::string::npos);
    // Only handle 0 is left, which would leave turn and scale open. The tolerance is zero because
    // the rest positions are expected back as stored, not as the result of a calculation.
    for (unsigned i = 0; i < 9; ++i) {
        expectAt(i, deformer.GetInitialVert(i), 0.0f);
    }
}

TEST_F(ArapDeformerTest, UnTransformPointMapsBackToRest) {
    // A vertex can be a corner of several deformed triangles, but each of them maps it to the same
    // rest vertex, so it does not matter which one is used.
    solve({{0, Vec2(0, 0)}, {2, Vec2(100, 0)}, {8, Vec2(130, 100)}}, true);
    for (unsigned i = 0; i < 9; ++i) {
        Vec2 point = vertexOf(mesh, i);
        deformer.UnTransformPoint(point);
        EXPECT_NEAR(point.x, deformer.GetInitialVert(i).x, kTolerance) << i;
        EXPECT_NEAR(point.y, deformer.GetInitialVert(i).y, kTolerance) << i;
    }
    // The centroid of a deformed triangle goes to the rest centroid.
    const Vec2 a = vertexOf(mesh, 4), b = vertexOf(mesh, 5), c = vertexOf(mesh, 8);
    // Equal weights of a third carry over to the rest corners (50, 50), (100, 50) and (100, 100),
    // whose mean is (250 / 3, 200 / 3).
    Vec2 centroid = (a + b + c) / 3.0f;
    deformer.UnTransformPoint(centroid);
    EXPECT_NEAR(centroid.x, 250.0f / 3, kTolerance);
    EXPECT_NEAR(centroid.y, 200.0f / 3, kTolerance);

    // A point that lies in no deformed triangle comes back unchanged.
    Vec2 outside(-500, 40);
    deformer.UnTransformPoint(outside);
    EXPECT_EQ(outside, Vec2(-500, 40));
}

// A vertex in no triangle leaves the fitting system singular: the setup
// fails once with an error, the mesh keeps its rest shape, and the next
// handle change tries again.
TEST(ArapDeformerFailureTest, IsolatedFreeVertexLeavesRestPositions) {
    TriangleMesh mesh = grid();
    // Vertex 9 appears in no triangle, so no energy term holds it in place while it is free.
    mesh.AppendVertex(Vec3(300, 300, 0));
    RigidMeshDeformer2D deformer;
    deformer.InitializeFromMesh(&mesh);
    deformer.SetDeformedHandle(0, Vec2(10, 10));
    deformer.SetDeformedHandle(8, Vec2(110, 110));

    const auto countErrors = [](const std::string& log) {
        size_t count = 0;
        for (size_t at = log.find("setup failed"); at != std::string::npos; at = log.find("setup failed", at + 1)) {
            ++count;
        }
        return count;
    };
    LogCapture log;
    deformer.UpdateDeformedMesh(&mesh, true);
    // The second update has the same handles, so the failed setup must not run again: one error
    // for two calls.
    deformer.UpdateDeformedMesh(&mesh, true);
    EXPECT_EQ(countErrors(log.stop()), 1u);
    EXPECT_FALSE(deformer.IsSetupValid());
    for (unsigned i = 0; i < 10; ++i) {
        const Vec2 position = vertexOf(mesh, i);
        EXPECT_EQ(position, deformer.GetInitialVert(i)) << i;
    }

    LogCapture retry;
    // Handle 4 changes the handle set and triggers another attempt, which fails as well because
    // vertex 9 is still free.
    deformer.SetDeformedHandle(4, Vec2(60, 60));
    deformer.UpdateDeformedMesh(&mesh, true);
    EXPECT_EQ(countErrors(retry.stop()), 1u);

    // Making the stray vertex a handle mends the system.
    LogCapture mended;
    // As a handle, vertex 9 has a given position and is no longer an unknown. The other three
    // handles are each shifted by (10, 10), so vertex 1 goes from x = 50 to 60.
    deformer.SetDeformedHandle(9, Vec2(300, 300));
    deformer.UpdateDeformedMesh(&mesh, true);
    EXPECT_EQ(countErrors(mended.stop()), 0u);
    EXPECT_TRUE(deformer.IsSetupValid());
    EXPECT_NEAR(vertexOf(mesh, 1).x, 60.0f, kTolerance);
}

// In the first case vertices 0 and 1 coincide, so an edge has no length to measure coordinates
// against; in the second a triangle names vertex 7 of three. Both must end in a failed setup that
// leaves the mesh at rest.
TEST(ArapDeformerFailureTest, DegenerateTrianglesAndBadIndicesNeverGiveNaN) {
    struct Case {
        const char* name;
        std::vector<Vec3> vertices;
        std::vector<std::array<unsigned, 3>> triangles;
    };
    const Case cases[] = {
        {"zero-length edge", {Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0)}, {{0, 1, 2}, {0, 2, 3}}},
        {"index past the vertices", {Vec3(0, 0, 0), Vec3(10, 0, 0), Vec3(0, 10, 0)}, {{0, 1, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriangleMesh mesh;
        for (const Vec3& v : c.vertices) {
            mesh.AppendVertex(v);
        }
        for (const auto& t : c.triangles) {
            mesh.AppendTriangle(t[0], t[1], t[2]);
        }
        RigidMeshDeformer2D deformer;
        deformer.InitializeFromMesh(&mesh);
        // Both targets differ from the rest positions, so a handle written into the mesh despite
        // the failure would show up in the comparison below. That comparison also catches NaN,
        // which equals nothing.
        deformer.SetDeformedHandle(0, Vec2(5, 5));
        deformer.SetDeformedHandle(2, Vec2(15, 5));
        // Past the vertices: ignored.
        deformer.SetDeformedHandle(40, Vec2(1, 1));
        EXPECT_EQ(deformer.GetHandles().size(), 2u);
        LogCapture log;
        deformer.UpdateDeformedMesh(&mesh, true);
        EXPECT_NE(log.stop().find("setup failed"), std::string::npos);
        for (unsigned i = 0; i < mesh.GetNumVertices(); ++i) {
            EXPECT_EQ(vertexOf(mesh, i), Vec2(c.vertices[i].x, c.vertices[i].y)) << i;
        }
    }
}
