/*
 * Checks the three weights that express a point as a mix of a triangle's corners, in two, three
 * and four dimensions and for colours. The tests compute weights from a point, compare them with
 * known values, and often interpolate the corners to get the point back. The last two settle what
 * counts as inside when a triangle has no area or a weight is zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Barycentric.h"

using Orvane::Core::Barycentric;
using Orvane::Core::Color;
using Orvane::Core::Vec2;
using Orvane::Core::Vec3;
using Orvane::Core::Vec4;

namespace {

void expectWeights(const Barycentric& b, float w1, float w2, float w3, float tol = 1e-6f) {
    EXPECT_NEAR(b.w1, w1, tol);
    EXPECT_NEAR(b.w2, w2, tol);
    EXPECT_NEAR(b.w3, w3, tol);
}

TEST(BarycentricTest, WeightsIn2D) {
    // With these corners w2 is x, w3 is y and w1 is 1 - x - y, so (1, 1) gives -1, 1, 1.
    const Vec2 a(0, 0), b(1, 0), c(0, 1);
    struct Case {
        Vec2 p;
        float w1, w2, w3;
        bool inside;
    } cases[] = {
        {{0, 0}, 1, 0, 0, true},
        {{1, 0}, 0, 1, 0, true},
        {{0.25f, 0.25f}, 0.5f, 0.25f, 0.25f, true},
        {{0.5f, 0.5f}, 0, 0.5f, 0.5f, true}, // on the edge b–c
        {{1, 1}, -1, 1, 1, false},
        {{-0.1f, 0.5f}, 0.6f, -0.1f, 0.5f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p.x << "," << k.p.y);
        Barycentric w(a, b, c, k.p);
        expectWeights(w, k.w1, k.w2, k.w3);
        EXPECT_EQ(w.isInside(), k.inside);
        // The round trip also holds outside the triangle, where a weight is negative.
        Vec2 back = w.interpolate(a, b, c);
        EXPECT_NEAR(back.x, k.p.x, 1e-6f);
        EXPECT_NEAR(back.y, k.p.y, 1e-6f);
    }
}

TEST(BarycentricTest, ThreeAndFourDimensionsProjectOntoThePlane) {
    const Vec3 a(1, 0, 0), b(0, 1, 0), c(0, 0, 1);
    Vec3 centroid(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
    // The corners lie on x + y + z = 1, whose normal is (1, 1, 1), so the shift leaves the weights
    // at one third each.
    Barycentric w(a, b, c, centroid + Vec3(1, 1, 1)); // off the plane along its normal
    expectWeights(w, 1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1e-5f);
    Vec3 p(0.2f, 0.5f, 0.3f);
    Barycentric v(a, b, c, p);
    Vec3 back = v.interpolate(a, b, c);
    EXPECT_NEAR(back.x, 0.2f, 1e-6f);
    EXPECT_NEAR(back.z, 0.3f, 1e-6f);

    const Vec4 a4(0, 0, 0, 1), b4(2, 0, 0, 1), c4(0, 2, 0, 1);
    // All corners have z = 0, so the 7 is dropped: x = 2 w2 and y = 2 w3 give 0.25 each, and
    // interpolation returns z = 0.
    Barycentric w4(a4, b4, c4, Vec4(0.5f, 0.5f, 7, 1));
    expectWeights(w4, 0.5f, 0.25f, 0.25f);
    Vec4 i4 = w4.interpolate(a4, b4, c4);
    EXPECT_NEAR(i4.x, 0.5f, 1e-6f);
    EXPECT_NEAR(i4.z, 0.0f, 1e-6f);
}

TEST(BarycentricTest, Colours) {
    const Color red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1);
    Barycentric centroid(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
    Color mix = centroid.interpolate(red, green, blue);
    EXPECT_NEAR(mix.r(), 1 / 3.0f, 1e-6f);
    EXPECT_NEAR(mix.g(), 1 / 3.0f, 1e-6f);
    EXPECT_NEAR(mix.b(), 1 / 3.0f, 1e-6f);
    EXPECT_NEAR(mix.a(), 1.0f, 1e-6f);
    // Pure red, green and blue as corners make the weights equal to the colour's own r, g and b.
    Barycentric w(red, green, blue, Color(0.5f, 0.25f, 0.25f, 1));
    expectWeights(w, 0.5f, 0.25f, 0.25f);
    EXPECT_TRUE(w.isInside());
}

TEST(BarycentricTest, DegenerateTriangleIsNeverInside) {
    // The corners lie on one line, so the area is zero and the weights are not finite. The point
    // is on that line, but isInside still says no.
    Barycentric w(Vec2(0, 0), Vec2(1, 1), Vec2(2, 2), Vec2(1, 1));
    EXPECT_FALSE(std::isfinite(w.w1) && std::isfinite(w.w2));
    EXPECT_FALSE(w.isInside());
    Barycentric same(Vec2(1, 1), Vec2(1, 1), Vec2(1, 1), Vec2(0, 0));
    EXPECT_FALSE(same.isInside());
}

TEST(BarycentricTest, InsideIsClosed) {
    EXPECT_TRUE(Barycentric(0, 0, 1).isInside());
    EXPECT_TRUE(Barycentric(1, 0, 0).isInside());
    EXPECT_FALSE(Barycentric(1.0001f, 0, -0.0001f).isInside());
    // There is no tolerance: a weight of -1e-7 is already outside, so rounding can push an edge
    // point out.
    EXPECT_FALSE(Barycentric(-1e-7f, 0.5f, 0.5f).isInside());
}

} // namespace
