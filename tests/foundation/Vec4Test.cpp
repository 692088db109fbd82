/*
 * Checks the four-float vector, whose equality and interpolation differ from the smaller types.
 * Equality measures distance with a strict limit, and lerp follows an arc and returns a unit
 * vector between its ends. The interpolation tests therefore check angles, the direct return of
 * the inputs at 0 and 1, and the nearly parallel case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/Vec4.h"

using Orvane::Core::Vec3;
using Orvane::Core::Vec4;

namespace {

TEST(Vec4Test, EqualityIsEuclideanAndStrict) {
    static_assert(sizeof(Vec4) == 4 * sizeof(float), "Vec4 holds exactly four floats");
    static_assert(std::is_trivially_copyable<Vec4>::value, "Vec4 is copied as plain bytes");
    // A distance equal to the limit already counts as different, whereas the two- and three-float
    // types accept 1e-6f.
    EXPECT_FALSE(Vec4(0, 0, 0, 0) == Vec4(1e-6f, 0, 0, 0));
    EXPECT_TRUE(Vec4(0, 0, 0, 0) == Vec4(5e-7f, 0, 0, 0));
    // Per component within tolerance but Euclidean distance beyond it.
    EXPECT_FALSE(Vec4(0, 0, 0, 0) == Vec4(8e-7f, 8e-7f, 0, 0));
    EXPECT_TRUE(Vec4(0, 0, 0, 0) != Vec4(0, 0, 0, 1));
    EXPECT_TRUE(Vec4(1, 1, 1, 1).equal(Vec4(1.2f, 1, 1, 1), 0.25f));
}

TEST(Vec4Test, ArithmeticAndMeasures) {
    Vec4 a(1, 2, 3, 4);
    EXPECT_EQ(a + Vec4(1, 1, 1, 1), Vec4(2, 3, 4, 5));
    EXPECT_EQ(a * 2.0f, Vec4(2, 4, 6, 8));
    EXPECT_EQ(a / Vec4(1, 2, 3, 4), Vec4(1, 1, 1, 1));
    EXPECT_EQ(a - 1.0f, Vec4(0, 1, 2, 3));
    Vec4 b = a;
    b += 1.0f;
    b *= Vec4(2, 2, 2, 2);
    b -= a;
    b /= 2.0f;
    // Step by step: (2, 3, 4, 5), (4, 6, 8, 10), (3, 4, 5, 6), then halved.
    EXPECT_EQ(b, Vec4(1.5f, 2, 2.5f, 3));
    EXPECT_EQ(a.negate(), Vec4(-1, -2, -3, -4));
    EXPECT_EQ(Vec4(1, 2, 4, 8).invert(), Vec4(1, 0.5f, 0.25f, 0.125f));
    EXPECT_FLOAT_EQ(Vec4(1, 1, 1, 1).length(), 2.0f);
    EXPECT_FLOAT_EQ(a.dot(a), 30.0f);
    EXPECT_FLOAT_EQ(Vec4(1, -2, 3, -4).lengthManhattan(), 10.0f);
    EXPECT_FLOAT_EQ(Vec4(1, 1, 1, 1).distance(Vec4(1, 1, 1, 3)), 2.0f);
    EXPECT_EQ(Vec4(Vec3(1, 2, 3), 4).getVec3(), Vec3(1, 2, 3));
    Vec4 z;
    z.normalize();
    EXPECT_EQ(z.x, 1.0f);
    EXPECT_EQ(z.w, 0.0f);
}

// The inputs have lengths 2 and 3, and both survive at the ends. In between the result has length
// 1, so the length jumps there.
TEST(Vec4Test, LerpEndsReturnInputsUnchanged) {
    Vec4 a(2, 0, 0, 0);
    Vec4 b(0, 3, 0, 0);
    Vec4 r0 = Vec4::lerp(a, b, 0.0f);
    EXPECT_EQ(r0.x, 2.0f);
    Vec4 r1 = Vec4::lerp(a, b, 1.0f);
    EXPECT_EQ(r1.y, 3.0f);
}

TEST(Vec4Test, LerpIsSphericalWithUnitResult) {
    Vec4 r = Vec4::lerp(Vec4(2, 0, 0, 0), Vec4(0, 2, 0, 0), 0.5f);
    float h = std::sqrt(0.5f);
    EXPECT_NEAR(r.x, h, 1e-6f);
    EXPECT_NEAR(r.y, h, 1e-6f);
    // A third of the way along the arc, not along the chord.
    Vec4 t = Vec4::lerp(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), 1.0f / 3.0f);
    // A third of 90 degrees is 30 degrees, or π/6. The chord point (2/3, 1/3) would lie at about
    // 26.6 degrees.
    EXPECT_NEAR(t.x, std::cos(M_PI / 6), 1e-5);
    EXPECT_NEAR(t.y, std::sin(M_PI / 6), 1e-5);
}

TEST(Vec4Test, LerpTakesShortWayAndNearlyParallelIsLinear) {
    // Opposite-leaning inputs: b is flipped.
    Vec4 r = Vec4::lerp(Vec4(1, 0, 0, 0), Vec4(-1, 0.001f, 0, 0), 0.5f);
    // After the flip b is (1, -0.001, 0, 0), so the midpoint stays next to a instead of swinging
    // through a half turn.
    EXPECT_NEAR(r.x, 1.0f, 1e-5f);
    // Nearly parallel: linear weights, then normalised.
    Vec4 n = Vec4::lerp(Vec4(1, 0, 0, 0), Vec4(1, 0.01f, 0, 0), 0.5f);
    EXPECT_NEAR(n.length(), 1.0f, 1e-6f);
    // Normalising does not change this ratio, so it shows the linear weights directly: half of
    // 0.01.
    EXPECT_NEAR(n.y / n.x, 0.005f, 1e-6f);
}

} // namespace
