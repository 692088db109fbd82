/*
 * Feeds outlines and per-corner texture coordinates to a PolygonEdgeBuilder and checks the band of
 * vertices it builds around them. Each test passes its inputs through the setters, calls build(),
 * and then reads innerVertices(), outerVertices() and the interleaved result(). The tests cover
 * exact positions on a unit square, the distance rule on a skewed outline, the refusal of unusable
 * input, and an outline that folds back on itself. The expected positions rest on the builder
 * widening the given width by 1 % and moving each side by half of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu/PolygonEdgeBuilder.h"

namespace Orvane {
namespace Core {
namespace {

// Distance of p from the infinite line through a and b.
float distanceToLine(const Vec2& p, const Vec2& a, const Vec2& b) {
    // The cross product is the parallelogram area over a, b and p; dividing by the length of ab
    // leaves the height. fabs drops the side p lies on. a and b must differ, or 0 / 0 gives NaN
    // and the EXPECT_NEAR on it fails.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / std::sqrt(dx * dx + dy * dy);
}

// x rises and y falls with the index, so a coordinate attached to the wrong corner shows up:
// corner 3 gets about (0.3, 0.7, 0.5).
std::vector<Vec3> cornerCoords(size_t n) {
    std::vector<Vec3> coords;
    for (size_t i = 0; i < n; ++i) {
        coords.push_back(Vec3(0.1f * static_cast<float>(i), 1.0f - 0.1f * static_cast<float>(i), 0.5f));
    }
    return coords;
}

TEST(PolygonEdgeBuilderTest, UnitSquareInsetAndOutsetByHalfTheWidenedWidth) {
    std::vector<Vec2> outline = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)};
    std::vector<Vec3> coords = {Vec3(0, 1, 0), Vec3(1, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, 0)};
    PolygonEdgeBuilder builder;
    builder.setEdgeWidth(1.0f); // stored as 1.01, so each side moves 0.505
    builder.setVertexBuffer(&outline);
    builder.setTextureCoordsBuffer3(&coords);
    EXPECT_EQ(builder.textureCoordSize(), 4u);
    builder.build();

    const float h = 0.505f;
    // h is more than half the side, so the inset corners pass the centre: inner[0] is (0.505,
    // 0.505) and inner[1] is (0.495, 0.505). The builder is expected to keep these crossed points
    // as they are, without clamping them.
    const Vec2 inner[4] = {Vec2(h, h), Vec2(1 - h, h), Vec2(1 - h, 1 - h), Vec2(h, 1 - h)};
    const Vec2 outer[4] = {Vec2(-h, -h), Vec2(1 + h, -h), Vec2(1 + h, 1 + h), Vec2(-h, 1 + h)};
    ASSERT_EQ(builder.innerVertices().size(), 4u);
    ASSERT_EQ(builder.outerVertices().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(builder.innerVertices()[i].x, inner[i].x, 1e-5f) << i;
        EXPECT_NEAR(builder.innerVertices()[i].y, inner[i].y, 1e-5f) << i;
        EXPECT_NEAR(builder.outerVertices()[i].x, outer[i].x, 1e-5f) << i;
        EXPECT_NEAR(builder.outerVertices()[i].y, outer[i].y, 1e-5f) << i;
    }

    // 12 n + 12 floats: outer then inner vertex per corner, then corner 0 again.
    const std::vector<float>& ring = builder.result();
    ASSERT_EQ(ring.size(), 60u);
    for (int v = 0; v < 10; ++v) {
        // v runs over 10 vertices of 6 floats. Each pair shares a corner, and the modulo sends v =
        // 8 and 9 back to corner 0.
        const int corner = (v / 2) % 4;
        const bool isInner = v % 2 == 1;
        const Vec2& p = isInner ? inner[corner] : outer[corner];
        SCOPED_TRACE(v);
        EXPECT_NEAR(ring[v * 6 + 0], p.x, 1e-5f);
        EXPECT_NEAR(ring[v * 6 + 1], p.y, 1e-5f);
        // Texture coordinates are compared exactly because they must come through unaltered; only
        // the computed positions get a tolerance.
        EXPECT_EQ(ring[v * 6 + 2], coords[corner].x);
        EXPECT_EQ(ring[v * 6 + 3], coords[corner].y);
        EXPECT_EQ(ring[v * 6 + 4], coords[corner].z);
        EXPECT_EQ(ring[v * 6 + 5], isInner ? 1.0f : 0.0f);
    }
    // Float 48 is where the fifth pair starts: 4 corners x 2 vertices x 6 floats.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(ring[48 + k], ring[k]) << "the strip closes on its first two vertices";
    }
}

TEST(PolygonEdgeBuilderTest, NewPointsKeepHalfTheWidthFromBothEdges) {
    // A clockwise (y down) quadrilateral without right angles, like a warped quad.
    std::vector<Vec2> outline = {Vec2(10, 5), Vec2(90, 20), Vec2(70, 80), Vec2(5, 60), Vec2(0, 30)};
    std::vector<Vec3> coords = cornerCoords(outline.size());
    PolygonEdgeBuilder builder;
    builder.setEdgeWidth(4.0f);
    builder.setVertexBuffer(&outline);
    builder.setTextureCoordsBuffer3(&coords);
    builder.build();

    const size_t n = outline.size();
    ASSERT_EQ(builder.result().size(), 12 * n + 12);
    // 4 x 1.01 / 2 = 2.02, the offset of each side.
    const float h = 4.0f * 1.01f * 0.5f;
    for (size_t i = 0; i < n; ++i) {
        // Adding n before the modulo keeps the unsigned index from wrapping below zero: for i = 0
        // and n = 5 this is point 4.
        const Vec2& prev = outline[(i + n - 1) % n];
        const Vec2& p = outline[i];
        const Vec2& next = outline[(i + 1) % n];
        for (const Vec2& q : {builder.innerVertices()[i], builder.outerVertices()[i]}) {
            // The rule is about the perpendicular distance to both adjoining edges, so the new
            // point itself lies farther than h from the corner.
            EXPECT_NEAR(distanceToLine(q, prev, p), h, 1e-3f) << "point " << i;
            EXPECT_NEAR(distanceToLine(q, p, next), h, 1e-3f) << "point " << i;
        }
        // Inner and outer sit symmetrically about the corner, the inner one inside
        // (right of the clockwise edge in y-down coordinates).
        const Vec2 mid = (builder.innerVertices()[i] + builder.outerVertices()[i]) * 0.5f;
        EXPECT_NEAR(mid.x, p.x, 1e-3f);
        EXPECT_NEAR(mid.y, p.y, 1e-3f);
        const Vec2 edge = next - p;
        const Vec2 in = builder.innerVertices()[i] - p;
        // The sign of the cross product tells the side: for the first edge (80, 15), a step
        // straight down (0, 1) gives 80 x 1 - 15 x 0 = 80, which is positive and inside.
        EXPECT_GT(edge.x * in.y - edge.y * in.x, 0.0f) << "point " << i;
    }
}

TEST(PolygonEdgeBuilderTest, BuildsOnlyFromUsableInput) {
    std::vector<Vec2> square = {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)};
    std::vector<Vec2> segment = {Vec2(0, 0), Vec2(1, 0)};
    std::vector<Vec3> four = cornerCoords(4);
    std::vector<Vec3> three = cornerCoords(3);
    std::vector<Vec3> two = cornerCoords(2);
    std::vector<Vec3> none;
    const struct {
        const char* what;
        std::vector<Vec2>* outline;
        std::vector<Vec3>* coords;
        float width;
        // The two tiny widths bracket the smallest usable one: a stored 1.01e-6 must be refused
        // and 2.02e-6 accepted.
        bool built;
    } cases[] = {
        {"usable square", &square, &four, 1.0f, true},
        {"two points", &segment, &two, 1.0f, false},
        {"coordinate count differs", &square, &three, 1.0f, false},
        {"no coordinates", &square, &none, 1.0f, false},
        {"no outline", nullptr, &four, 1.0f, false},
        {"no coordinate list", &square, nullptr, 1.0f, false},
        {"width 0", &square, &four, 0.0f, false},
        {"width 1e-6 (stored 1.01e-6)", &square, &four, 1e-6f, false},
        {"width 2e-6 (stored 2.02e-6)", &square, &four, 2e-6f, true},
        {"negative width", &square, &four, -1.0f, false},
    };
    for (const auto& c : cases) {
        PolygonEdgeBuilder builder;
        // A previous build is dropped by the next one.
        builder.setVertexBuffer(&square);
        // No width is set before this first build, so it also shows that a new builder starts with
        // a usable one. Without a full result here, the empty results below could not prove that a
        // refused build() clears old data.
        builder.setTextureCoordsBuffer3(&four);
        builder.build();
        ASSERT_EQ(builder.result().size(), 60u);

        builder.setEdgeWidth(c.width);
        builder.setVertexBuffer(c.outline);
        builder.setTextureCoordsBuffer3(c.coords);
        builder.build();
        EXPECT_EQ(builder.result().empty(), !c.built) << c.what;
        EXPECT_EQ(builder.innerVertices().empty(), !c.built) << c.what;
        EXPECT_EQ(builder.outerVertices().empty(), !c.built) << c.what;
    }
}

TEST(PolygonEdgeBuilderTest, OutlineThatDoublesBackStaysFinite) {
    // The middle point turns back 180 degrees onto its predecessor.
    std::vector<Vec2> outline = {Vec2(0, 0), Vec2(10, 0), Vec2(5, 0)};
    // At the turn the two offset edges are parallel and have no single crossing point, so the
    // usual corner construction has no finite answer. Closing the outline makes point 0 such a
    // turn as well.
    std::vector<Vec3> coords = cornerCoords(3);
    PolygonEdgeBuilder builder;
    builder.setVertexBuffer(&outline);
    builder.setTextureCoordsBuffer3(&coords);
    builder.build();
    // 12 x 3 + 12 floats: the degenerate corners are kept, not skipped. Where they land is left
    // open; only finiteness is required.
    ASSERT_EQ(builder.result().size(), 48u);
    for (float f : builder.result()) {
        EXPECT_TRUE(std::isfinite(f));
    }
}

} // namespace
} // namespace Core
} // namespace Orvane
