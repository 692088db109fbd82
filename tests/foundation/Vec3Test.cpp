/*
 * Checks the three-float vector: indexed access, normalising, arithmetic, and its use with
 * matrices and quaternions. Exact-looking results go through the type's tolerant equality, while
 * those that pass through trigonometry use expectNear with a wider limit. The matrix test builds
 * one transform and reuses it for a point, a direction and column reads, so changing that matrix
 * alters several expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/Mat4.h"
#include "foundation/MathUtils.h"
#include "foundation/Quaternion.h"
#include "foundation/Vec3.h"

using Orvane::Core::Mat4;
using Orvane::Core::Quaternion;
using Orvane::Core::Vec2;
using Orvane::Core::Vec3;

namespace {

// Compares per component, so a failure names the axis that is off. The default limit is wider than
// that of operator==, which rejects 2e-6.
void expectNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Vec3Test, ConstructionAndSet) {
    static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 holds exactly three floats");
    static_assert(std::is_trivially_copyable<Vec3>::value, "Vec3 is copied as plain bytes");
    EXPECT_EQ(Vec3(2.0f), Vec3(2, 2, 2));
    EXPECT_EQ(Vec3(Vec2(1, 2), 3), Vec3(1, 2, 3));
    Vec3 v;
    v.set(0, 1.0f);
    v.set(1, 2.0f);
    // An index other than 0 or 1 lands in z, so 5 and, further down, -1 both write the third
    // component instead of failing.
    v.set(5, 3.0f);
    EXPECT_EQ(v, Vec3(1, 2, 3));
    v.set(-1, 9.0f);
    EXPECT_EQ(v, Vec3(1, 2, 9));
    float a[5] = {0, 0, 0, 0, 0};
    // Fills a[1] to a[3]; the offset counts floats, and fromArray reads back from the same place.
    v.toArray(a, 1);
    EXPECT_EQ(a[1], 1.0f);
    EXPECT_EQ(a[3], 9.0f);
    Vec3 w;
    w.fromArray(a, 1);
    EXPECT_EQ(w, v);
    EXPECT_EQ(v.getVec2(), Vec2(1, 2));
}

TEST(Vec3Test, EqualityAndNormalize) {
    EXPECT_TRUE(Vec3(0, 0, 0) == Vec3(0, 0, 1e-6f));
    EXPECT_FALSE(Vec3(0, 0, 0) == Vec3(0, 0, 2e-6f));
    Vec3 z;
    // As with the two-float type, a zero vector normalises to the x axis.
    z.normalize();
    EXPECT_EQ(z.x, 1.0f);
    EXPECT_EQ(z.y, 0.0f);
    EXPECT_EQ(z.z, 0.0f);
    Vec3 v(0, 3, 4);
    v.setLength(10);
    EXPECT_EQ(v, Vec3(0, 6, 8));
}

// Magnitudes are compared and a tie goes to the higher index: (1, -1, 0) gives 1, and the zero
// vector gives 2.
TEST(Vec3Test, LargestAbsComponentTiesGoLater) {
    struct Case {
        Vec3 v;
        int index;
    } cases[] = {{{1, -1, 0}, 1}, {{2, 2, 2}, 2}, {{-5, 1, 2}, 0}, {{0, 0, 0}, 2}, {{1, 3, -3}, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.largestAbsComponent(), c.index);
    }
}

TEST(Vec3Test, ProductsAndArithmetic) {
    Vec3 a(1, 2, 3);
    Vec3 b(4, 5, 6);
    EXPECT_FLOAT_EQ(a.dot(b), 32.0f);
    // 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    EXPECT_EQ(a.cross(b), Vec3(-3, 6, -3));
    EXPECT_EQ(Vec3(1, 0, 0).cross(Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(a * b, Vec3(4, 10, 18));
    EXPECT_EQ(b / a, Vec3(4, 2.5f, 2));
    EXPECT_EQ(a + 1.0f, Vec3(2, 3, 4));
    EXPECT_EQ(b - a, Vec3(3, 3, 3));
    Vec3 c = a;
    c *= 2.0f;
    c -= Vec3(1, 1, 1);
    c /= Vec3(1, 3, 5);
    c += 1.0f;
    // Step by step: (2, 4, 6), (1, 3, 5), (1, 1, 1), then (2, 2, 2).
    EXPECT_EQ(c, Vec3(2, 2, 2));
    EXPECT_FLOAT_EQ(Vec3(1, 2, 2).length(), 3.0f);
    EXPECT_FLOAT_EQ(Vec3(1, 2, 2).distanceSquare(Vec3(0, 0, 0)), 9.0f);
    EXPECT_FLOAT_EQ(Vec3(1, 2, 2).distance(Vec3(1, 2, 0)), 2.0f);
    // This angle is in radians, whereas the two-float vector reports degrees.
    EXPECT_NEAR(Vec3(1, 0, 0).angleBetween(Vec3(0, 5, 0)), static_cast<float>(M_PI / 2), 1e-6f);
    EXPECT_EQ(a.negate(), Vec3(-1, -2, -3));
    EXPECT_EQ(Vec3(2, 4, 8).invert(), Vec3(0.5f, 0.25f, 0.125f));
    Vec3 d(2, 4, 8);
    d.setInvert();
    d.setNegate();
    EXPECT_EQ(d, Vec3(-0.5f, -0.25f, -0.125f));
    // Rounds down, so -1.5 becomes -2 rather than -1.
    EXPECT_EQ(Vec3(1.5f, -1.5f, 2.0f).floor(), Vec3(1, -2, 2));
}

// Infinitely many unit vectors are perpendicular to a given one, so the test checks length and dot
// product, not a fixed answer. The three axes are included because a helper axis parallel to the
// input would give a zero cross product.
TEST(Vec3Test, OrthoIsPerpendicularToArgument) {
    const Vec3 inputs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-4, 0.5f, 0.1f}, {2, 2, 2}};
    for (const Vec3& v : inputs) {
        // Non-zero start values show that the old contents do not leak into the result.
        Vec3 r(7, 7, 7);
        r.ortho(v);
        EXPECT_NEAR(r.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(r.dot(v), 0.0f, 1e-5f);
    }
}

TEST(Vec3Test, RotationalDifferenceWrapsFullTurns) {
    float twoPi = static_cast<float>(2 * M_PI);
    // In x the raw difference is 2π - 0.2, more than half a turn, so a full turn is taken off to
    // give -0.2. In y one is added, and z is already within range.
    Vec3 d = Vec3(twoPi - 0.1f, 0.1f, 1.0f).rotationalDifference(Vec3(0.1f, twoPi - 0.1f, 0.5f));
    expectNear(d, Vec3(-0.2f, 0.2f, 0.5f));
}

TEST(Vec3Test, MinMaxClampLerp) {
    Vec3 a(1, 5, -1);
    a.getMin(Vec3(2, 2, 2));
    EXPECT_EQ(a, Vec3(1, 2, -1));
    a.getMax(Vec3(0, 3, 0));
    EXPECT_EQ(a, Vec3(1, 3, 0));
    Vec3 c(-1, 5, 20);
    c.clamp(Vec3(0, 0, 0), Vec3(10, 10, 10));
    EXPECT_EQ(c, Vec3(0, 5, 10));
    EXPECT_EQ(Vec3::lerp(Vec3(0, 0, 0), Vec3(2, 4, 8), 0.5f), Vec3(1, 2, 4));
    // The free Lerp accepts vectors too and does not clamp: -1 steps backwards from the start.
    EXPECT_EQ(Orvane::Core::Lerp(Vec3(0, 0, 0), Vec3(2, 4, 8), -1.0f), Vec3(-2, -4, -8));
}

TEST(Vec3Test, MatrixOperations) {
    Mat4 m;
    // Scaling is applied to the point before the translation: 1*2 + (1, 2, 3) = (3, 4, 5). The
    // other order would give (4, 6, 8).
    m.setTranslate(1, 2, 3);
    m.scale(2, 2, 2);
    Vec3 p(1, 1, 1);
    p.applyMatrix4(m);
    EXPECT_EQ(p, Vec3(3, 4, 5));

    Mat4 persp(false);
    // Arguments go row by row, so the last four form the w row. With z = 2, w is 4, and (4, 6, 2)
    // is divided by it.
    persp.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0); // w = 2·z
    Vec3 q(4, 6, 2);
    q.applyProjection(persp);
    EXPECT_EQ(q, Vec3(1, 1.5f, 0.5f));

    Vec3 dir(0, 0, 5);
    dir.transformDirection(m); // translation ignored, scale removed by normalising
    EXPECT_EQ(dir, Vec3(0, 0, 1));

    Vec3 col;
    // Columns count from 0, so this is the y axis with its scale of 2. The position read below is
    // the translation, which the scale left alone.
    col.setFromMatrixColumn(m, 1);
    EXPECT_EQ(col, Vec3(0, 2, 0));
    col.setFromMatrixPosition(m);
    EXPECT_EQ(col, Vec3(1, 2, 3));
}

TEST(Vec3Test, ApplyQuaternionMatchesRotationAndScalesByNormSquared) {
    // A quarter turn about z carries the x axis onto the y axis; the member and the static
    // function must agree on that.
    Quaternion q(Vec3(0, 0, 1), static_cast<float>(M_PI / 2));
    Vec3 v(1, 0, 0);
    v.applyQuaternion(q);
    expectNear(v, Vec3(0, 1, 0));
    expectNear(Quaternion::quaternionMulVec3(q, Vec3(1, 0, 0)), Vec3(0, 1, 0));

    // Not normalised: q·v·q* scales by |q|².
    Quaternion q2(0, 0, 0, 2);
    // The scalar part comes last in the constructor, so q2 rotates nothing and the factor 4 is all
    // that shows.
    Vec3 w(1, 2, 3);
    w.applyQuaternion(q2);
    expectNear(w, Vec3(4, 8, 12));
}

} // namespace
