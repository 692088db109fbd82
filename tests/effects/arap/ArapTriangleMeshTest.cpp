/*
 * Checks the mesh container behind the deformer, which keeps positions, normals, colours, texture
 * coordinates and triangle indices in separate arrays. Vertex entries are stored as four floats,
 * and the arrays may differ in length, so texture coordinates count as present only when they
 * cover the vertices. The tests also pin down what happens on an empty mesh, a flag list of the
 * wrong length and an index past the end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "effects/arap/TriangleMesh.h"

using namespace Orvane::Core;
using Orvane::Core::ARAP::TriangleMesh;

namespace {

// The right triangle (0,0), (3,0), (0,4) with uv at its positions / 4.
TriangleMesh rightTriangle() {
    // Null normals and colours are passed, so the mesh gets positions and texture coordinates
    // only. The corner (3, 0) gets uv (0.75, 0).
    TriangleMesh mesh;
    const Vec3 corners[3] = {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 4, 0)};
    for (const Vec3& corner : corners) {
        const Vec2 uv(corner.x / 4, corner.y / 4);
        mesh.AppendVertexData(&corner, nullptr, false, &uv, nullptr);
    }
    mesh.AppendTriangle(0, 1, 2);
    return mesh;
}

} // namespace

TEST(ArapTriangleMeshTest, BoundingBoxAndLongestEdge) {
    // Without vertices the box keeps its starting values, the largest float as each minimum and
    // its negative as each maximum. A minimum above the maximum thus marks an empty box.
    TriangleMesh empty;
    float box[6] = {0, 0, 0, 0, 0, 0};
    empty.GetBoundingBox(box);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(box[axis * 2], 3.4028235e38f);
        EXPECT_EQ(box[axis * 2 + 1], -3.4028235e38f);
    }
    EXPECT_EQ(empty.GetMaxEdgeLength(), 0.0f);

    TriangleMesh mesh = rightTriangle();
    mesh.SetVertex(2, Vec3(0, 4, -2));
    mesh.GetBoundingBox(box);
    // The order is minimum then maximum for each axis in turn, so the lowered vertex shows as -2
    // in the fifth entry.
    const float expected[6] = {0, 3, 0, 4, -2, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box[i], expected[i]) << i;
    }
    // Puts the corner back in the plane, where the longest edge is the hypotenuse of a 3-4-5
    // triangle; with z at -2 it would be the root of 29.
    mesh.SetVertex(2, Vec3(0, 4, 0));
    EXPECT_FLOAT_EQ(mesh.GetMaxEdgeLength(), 5.0f);
}

TEST(ArapTriangleMeshTest, EraseTrianglesKeepsUnflaggedInOrderOrNothingOnWrongLength) {
    TriangleMesh mesh;
    for (unsigned t = 0; t < 3; ++t) {
        // The indices name vertices the mesh does not have; appending stores them as given and
        // returns the new triangle's number.
        EXPECT_EQ(mesh.AppendTriangle(t, t + 10, t + 20), t);
    }
    const std::vector<uint32_t> all = mesh.GetTriangles();

    // Two flags for three triangles do not match, so nothing is erased, although the first flag is
    // set.
    mesh.EraseTriangles({true, false});
    EXPECT_EQ(mesh.GetTriangles(), all);
    mesh.EraseTriangles({false, false, false});
    EXPECT_EQ(mesh.GetTriangles(), all);
    mesh.EraseTriangles({true, false, true});
    EXPECT_EQ(mesh.GetTriangles(), (std::vector<uint32_t>{1, 11, 21}));
    EXPECT_EQ(mesh.GetTriangleCount(), 1u);
}

TEST(ArapTriangleMeshTest, AppendVertexDataStoresHomogeneousEntries) {
    TriangleMesh mesh;
    const Vec3 position(1, 2, 3), normal(0, 0, 1), color(0.25f, 0.5f, 0.75f);
    const Vec2 uv(0.1f, 0.9f);
    EXPECT_EQ(mesh.AppendVertexData(&position, &normal, true, &uv, &color), 0u);
    EXPECT_EQ(mesh.AppendVertexData(&position, &normal, false, &uv, &color), 1u);

    EXPECT_EQ(mesh.GetVertices(), (std::vector<float>{1, 2, 3, 1, 1, 2, 3, 1}));
    const float* normals = mesh.GetNormalPointer();
    // The flag negates the first normal's x, y and z but not its fourth entry. A negative zero
    // compares equal to 0 here.
    EXPECT_EQ(std::vector<float>(normals, normals + 8), (std::vector<float>{0, 0, -1, 1, 0, 0, 1, 1}));
    const float* colors = mesh.GetColorPointer();
    EXPECT_EQ(std::vector<float>(colors, colors + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_TRUE(mesh.HasVertexTextureCoords());

    // SetVertex leaves the fourth component alone.
    mesh.SetVertex(1, Vec3(7, 8, 9));
    // Entry 7 is the fourth component of vertex 1: 4 * 1 + 3.
    EXPECT_EQ(mesh.GetVertices()[7], 1.0f);
    Vec3 read;
    Vec3 readNormal;
    mesh.GetVertex(1, read, &readNormal);
    EXPECT_EQ(read, Vec3(7, 8, 9));
    EXPECT_EQ(readNormal, normal);

    // The float form appends to the given arrays only.
    const float raw[4] = {4, 5, 6, 0};
    EXPECT_EQ(mesh.AppendVertexData(raw, nullptr, nullptr, nullptr), 2u);
    EXPECT_EQ(mesh.GetNumVertices(), 3u);
    // There are now three vertices but only two texture coordinates, so the mesh no longer counts
    // as having them.
    EXPECT_FALSE(mesh.HasVertexTextureCoords());
    EXPECT_EQ(mesh.AppendTriangleData(nullptr), 0u);
    EXPECT_EQ(mesh.GetNumTriangles(), 0u);
}

TEST(ArapTriangleMeshTest, TextureCoordinatesPerVertexAndPerTriangle) {
    TriangleMesh mesh = rightTriangle();
    Vec2 uvs[3];
    mesh.GetTextureCoords(0u, uvs);
    EXPECT_EQ(uvs[1], Vec2(0.75f, 0));
    EXPECT_EQ(uvs[2], Vec2(0, 1));
    EXPECT_FALSE(mesh.HasTriangleTextureCoords());

    mesh.AddTriTexCoordData(0, Vec2(1, 2), Vec2(3, 4), Vec2(5, 6));
    EXPECT_TRUE(mesh.HasTriangleTextureCoords());
    Vec2 a, b, c;
    mesh.GetTriTexCoords(0, a, b, c);
    EXPECT_EQ(c, Vec2(5, 6));

    // A vertex added through AddVertexData without uv shortens the uv array.
    const float position[4] = {9, 9, 0, 1};
    // Writing at index 4 of a mesh with three vertices extends it to five, so vertex 3 comes into
    // being as well.
    mesh.AddVertexData(4, position, nullptr, nullptr, nullptr);
    EXPECT_EQ(mesh.GetNumVertices(), 5u);
    EXPECT_FALSE(mesh.HasVertexTextureCoords());
}

TEST(ArapTriangleMeshTest, MasksSelectArraysAndWritesPastTheArraysChangeNothing) {
    TriangleMesh mesh = rightTriangle();
    mesh.Resize(TriangleMesh::kNormals | TriangleMesh::kTriangleTextureCoords, 3);
    EXPECT_EQ(mesh.GetNumVertices(), 3u);
    // The cast makes the argument a mask of arrays, as opposed to the bool form used at the end of
    // this test. Only the texture coordinates go; the triangle stays.
    mesh.Clear(static_cast<unsigned>(TriangleMesh::kTextureCoords));
    EXPECT_TRUE(mesh.GetTextureCoords().empty());
    EXPECT_EQ(mesh.GetNumTriangles(), 1u);

    const std::vector<float> vertices = mesh.GetVertices();
    const std::vector<uint32_t> triangles = mesh.GetTriangles();
    const float data[4] = {1, 1, 1, 1};
    const unsigned indices[3] = {2, 1, 0};
    // Vertex 3 and triangle 1 are each one past the end. SetTriangle reports this by returning
    // false, while the other setters have no result to check, so the arrays are compared with the
    // copies taken above.
    mesh.SetVertex(3, Vec3(1, 1, 1));
    mesh.SetVertexData(3, data, data, data, data);
    mesh.SetTriangleData(1, indices);
    EXPECT_FALSE(mesh.SetTriangle(1, 2, 1, 0));
    EXPECT_EQ(mesh.GetVertices(), vertices);
    EXPECT_EQ(mesh.GetTriangles(), triangles);
    EXPECT_TRUE(mesh.SetTriangle(0, indices));
    EXPECT_EQ(mesh.GetTriangles(), (std::vector<uint32_t>{2, 1, 0}));

    mesh.Clear(true);
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_EQ(mesh.GetTriangleCount(), 0u);
}
