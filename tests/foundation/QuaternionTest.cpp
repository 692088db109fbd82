/*
 * Checks Quaternion on its own and against Mat4, which serves as the second opinion for products,
 * vector rotation and the round trip through a matrix. Since q and -q describe one rotation, tests
 * whose sign is not fixed compare through expectSameRotation. The last part composes matrices from
 * position, rotation and scale, takes them apart and rebuilds them, with and without an anchor
 * point. Unit length matters throughout: set() with an axis normalises, the axis constructor and
 * setWithQuaternion do not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/Euler.h"
#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"

using Orvane::Core::Euler;
using Orvane::Core::Mat4;
using Orvane::Core::Quaternion;
using Orvane::Core::Vec3;

namespace {

const float kPiF = static_cast<float>(M_PI);

// This comparison is sensitive to sign, so it also fails for q against -q.
void expectQuaternionNear(const Quaternion& a, const Quaternion& b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

void expectVec3Near(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

void expectMatrixNear(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
    }
}

// Same rotation: q and −q are equal up to sign.
void expectSameRotation(const Quaternion& a, const Quaternion& b, float tol = 1e-5f) {
    // A negative dot product means the two lie in opposite halves of the sphere, so b is negated
    // before the components are compared.
    float s = a.dot(b) < 0.0f ? -1.0f : 1.0f;
    expectQuaternionNear(a, Quaternion(s * b.x, s * b.y, s * b.z, s * b.w), tol);
}

TEST(QuaternionTest, Construction) {
    static_assert(sizeof(Quaternion) == 4 * sizeof(float), "Quaternion holds four floats");
    static_assert(std::is_trivially_copyable<Quaternion>::value, "Quaternion is copied as plain bytes");
    Quaternion id;
    EXPECT_TRUE(id == Quaternion(0, 0, 0, 1));
    // With three arguments the constructor fills w with 1.
    EXPECT_TRUE(Quaternion(1, 2, 3) == Quaternion(1, 2, 3, 1));
    // The constructor keeps the axis length; set() normalises it.
    Quaternion q(Vec3(0, 0, 2), kPiF);
    // Half the angle is used: 2 * sin(π/2) = 2 for z and cos(π/2) = 0 for w.
    EXPECT_FLOAT_EQ(q.z, 2.0f);
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);
    q.set(Vec3(0, 0, 2), kPiF);
    EXPECT_FLOAT_EQ(q.z, 1.0f);
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);
    // Comparison is exact.
    EXPECT_TRUE(Quaternion(0, 0, 0, 1) != Quaternion(0, 0, 0, 1.0000001f));
    // Three-argument set() leaves w alone, so it still holds the near-zero value from the call
    // above, unlike the three-argument constructor.
    q.set(4, 5, 6);
    EXPECT_NEAR(q.w, 0.0f, 1e-7f);
    EXPECT_EQ(q.x, 4.0f);
    float a[6] = {0, 0, 0, 0, 0, 0};
    // The second argument is an offset: the four values go to a[1] through a[4] and are read back
    // from there.
    Quaternion(1, 2, 3, 4).toArray(a, 1);
    Quaternion r;
    r.setWithArray(a, 1);
    EXPECT_TRUE(r == Quaternion(1, 2, 3, 4));
}

TEST(QuaternionTest, NormalizeConjugateInverse) {
    Quaternion zero(0, 0, 0, 0);
    // Zero length cannot be divided out, so the result falls back to the identity.
    zero.normalize();
    EXPECT_TRUE(zero == Quaternion());
    Quaternion q(0, 3, 0, 4);
    q.normalize();
    expectQuaternionNear(q, Quaternion(0, 0.6f, 0, 0.8f));
    q.conjugate();
    expectQuaternionNear(q, Quaternion(0, -0.6f, 0, 0.8f));
    Quaternion r(0, 0, 3, 4);
    // The length is 5, and the result is the conjugate of the normalised value, -3/5 and 4/5. It
    // has unit length, whereas dividing the conjugate by the squared length would give -0.12 and
    // 0.16.
    r.setInverse();
    expectQuaternionNear(r, Quaternion(0, 0, -0.6f, 0.8f));
    EXPECT_FLOAT_EQ(Quaternion(1, 2, 3, 4).lengthSq(), 30.0f);
    EXPECT_FLOAT_EQ(Quaternion(1, 2, 3, 4).dot(Quaternion(1, 1, 1, 1)), 10.0f);
}

TEST(QuaternionTest, AngleAndAxis) {
    EXPECT_EQ(Quaternion().getRotationAngle(), 0.0f);
    Quaternion q(Vec3(0, 0, 1), kPiF / 2);
    // The angle is read back in degrees although the constructor takes radians.
    EXPECT_NEAR(q.getRotationAngle(), 90.0f, 1e-4f);
    expectVec3Near(q.getRotationAxis(), Vec3(0, 0, 1));
    // The identity has no axis of its own, so the z axis is returned instead of a division by
    // zero.
    EXPECT_EQ(Quaternion().getRotationAxis(), Vec3(0, 0, 1));
    Quaternion y(Vec3(0, 1, 0), 1.0f);
    expectVec3Near(y.getRotationAxis(), Vec3(0, 1, 0));
}

TEST(QuaternionTest, HamiltonProductComposesRotations) {
    Quaternion a(Vec3(0, 0, 1), 0.4f);
    Quaternion b(Vec3(1, 0, 0), 0.9f);
    Quaternion ab;
    // The product a * b applies b first and then a, in the same order as ma * mb.
    ab.multiplyQuaternions(a, b);
    Mat4 ma, mb, mab;
    ma.setWithQuaternion(a);
    mb.setWithQuaternion(b);
    mab.setWithQuaternion(ab);
    expectMatrixNear(mab, ma * mb);

    Quaternion m = a;
    m.multiply(b);
    expectQuaternionNear(m, ab);
    Quaternion p = b;
    // premultiply puts its argument on the left, so starting from b gives a * b again; multiply
    // puts it on the right.
    p.premultiply(a);
    expectQuaternionNear(p, ab);
    // Aliasing: both inputs are this.
    Quaternion sq = a;
    // If x were stored before y, z and w were computed, the later sums would read the new value.
    // Two turns of 0.4 must add up to 0.8.
    sq.multiplyQuaternions(sq, sq);
    expectQuaternionNear(sq, Quaternion(Vec3(0, 0, 1), 0.8f));
}

TEST(QuaternionTest, RotatingVectors) {
    // The axis is scaled to unit length by hand because this constructor keeps the length it is
    // given; setRotation below takes (1, 1, 0) as it is.
    Quaternion q(Vec3(1, 1, 0) * (1.0f / std::sqrt(2.0f)), 1.3f);
    Mat4 m;
    m.setRotation(1.3f, 1, 1, 0);
    const Vec3 v(0.3f, -2, 5);
    expectVec3Near(Quaternion::quaternionMulVec3(q, v), m.mult(v));
    Vec3 w = v;
    w.applyQuaternion(q);
    expectVec3Near(w, m.mult(v));
}

TEST(QuaternionTest, MatrixRoundTripInEveryBranch) {
    // Rotations whose traces hit each branch of the extraction.
    struct Case {
        // A rotation matrix has trace 1 + 2 * cos(angle). An angle of 0.3 gives about 2.91, while
        // 3.0 gives about -0.98, and then the largest diagonal entry belongs to the axis turned
        // about.
        Vec3 axis;
        float angle;
    } cases[] = {
        {{0, 0, 1}, 0.3f},   // trace > 0
        {{1, 0, 0}, 3.0f},   // m11 largest
        {{0, 1, 0}, 3.0f},   // m22 largest
        {{0, 0, 1}, 3.0f},   // m33 largest
        {{1, 2, 3}, 2.9f},
        {{-1, 0.2f, 0.1f}, 3.14f},
    };
    for (const Case& c : cases) {
        Quaternion q;
        q.set(c.axis, c.angle);
        Mat4 m;
        m.setWithQuaternion(q);
        Quaternion back;
        back.setWithMat4(m);
        // The matrix does not record the sign of q, so the extraction may return -q.
        expectSameRotation(back, q);
    }
}

TEST(QuaternionTest, SetWithQuaternionDoesNotNormalise) {
    Mat4 m;
    m.setWithQuaternion(Quaternion(0, 0, 0, 2));
    expectMatrixNear(m, Mat4(true)); // w alone never enters the diagonal
    m.setWithQuaternion(Quaternion(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(m.m[5], -1.0f);
    m.setWithQuaternion(Quaternion(2, 0, 0, 0));
    // The entry is 1 - 2 * (x² + z²): x = 1 gives -1 and x = 2 gives 1 - 8 = -7. Normalising first
    // would give -1 both times.
    EXPECT_FLOAT_EQ(m.m[5], -7.0f);
}

TEST(QuaternionTest, Slerp) {
    Quaternion id;
    Quaternion quarter(Vec3(0, 0, 1), kPiF / 2);
    Quaternion half = id;
    half.slerp(quarter, 0.5f);
    expectQuaternionNear(half, Quaternion(Vec3(0, 0, 1), kPiF / 4));

    Quaternion end = id;
    end.slerp(quarter, 1.0f);
    // The ends are compared exactly: t = 1 must yield the target itself and t = 0 must leave the
    // start untouched.
    EXPECT_TRUE(end == quarter);
    Quaternion start = quarter;
    start.slerp(id, 0.0f);
    EXPECT_TRUE(start == quarter);

    // Opposite sign is the same rotation: c reaches 1 after the flip.
    Quaternion a(Vec3(0, 1, 0), kPiF);
    Quaternion neg(-a.x, -a.y, -a.z, -a.w);
    Quaternion s = a;
    s.slerp(neg, 0.3f);
    EXPECT_TRUE(s == a);

    // Very close rotations: the plain average.
    Quaternion q1(Vec3(0, 0, 1), 0.5f);
    Quaternion q2(Vec3(0, 0, 1), 0.5015f);
    Quaternion avg = q1;
    // The weight of 0.9 is ignored at this distance, and the expected value is the midpoint. A
    // weighted blend would be off by about 3e-4, far outside the tolerance.
    avg.slerp(q2, 0.9f);
    expectQuaternionNear(
        avg, Quaternion((q1.x + q2.x) / 2, (q1.y + q2.y) / 2, (q1.z + q2.z) / 2, (q1.w + q2.w) / 2), 1e-7f);

    // The short way round when the dot product is negative.
    Quaternion far(Vec3(0, 0, 1), 1.5f * kPiF); // −quarter turn the long way
    Quaternion sh = id;
    // far has w = cos(135°), about -0.71, so its dot product with the identity is negative.
    // Negated, it is a turn of -90°, and half of that is -45°.
    sh.slerp(far, 0.5f);
    expectSameRotation(sh, Quaternion(Vec3(0, 0, 1), -kPiF / 4));
}

TEST(QuaternionTest, StaticLerp) {
    Quaternion a(Vec3(1, 0, 0), 0.7f);
    // Equal ends must come back bit for bit, even for t = 2, outside the usual range.
    for (float t : {0.0f, 0.3f, 1.0f, 2.0f}) {
        EXPECT_TRUE(Quaternion::lerp(a, a, t) == a);
    }
    Quaternion b(Vec3(1, 0, 0), 1.7f);
    expectQuaternionNear(Quaternion::lerp(a, b, 0.5f), Quaternion(Vec3(1, 0, 0), 1.2f));
    // The angle grows evenly with t: 0.7 + 0.25 * 1.0 = 0.95. A normalised blend of the components
    // would miss this by more than the tolerance.
    expectQuaternionNear(Orvane::Core::Lerp(a, b, 0.25f), Quaternion(Vec3(1, 0, 0), 0.95f));
}

TEST(QuaternionTest, ShortestArc) {
    Quaternion q;
    // Opposite vectors have a zero cross product and so give no axis. A perpendicular one must be
    // chosen, here y, for a half turn with w = 0.
    q.setWithDirection(Vec3(1, 0, 0), Vec3(-1, 0, 0));
    EXPECT_TRUE(q == Quaternion(0, 1, 0, 0));
    Quaternion r;
    r.setWithDirection(Vec3(0, 0, 1), Vec3(0, 0, -1));
    // For this pair the test accepts whichever perpendicular axis is chosen and checks just where
    // the vector ends up.
    expectVec3Near(Quaternion::quaternionMulVec3(r, Vec3(0, 0, 1)), Vec3(0, 0, -1));
    Quaternion s(Vec3(1, 0, 0), Vec3(0, 1, 0));
    expectQuaternionNear(s, Quaternion(Vec3(0, 0, 1), kPiF / 2));
    Vec3 from(1, 2, 3), to(-2, 0.5f, 1);
    // A rotation keeps lengths, so from can land on to just when both have the same length.
    from.normalize();
    to.normalize();
    Quaternion t(from, to);
    expectVec3Near(Quaternion::quaternionMulVec3(t, from), to);
}

struct ComposeCase {
    const char* name;
    Vec3 scale;
    // The scale that decompose should report. It can differ from the input: two negative factors
    // keep the determinant positive and look like a half turn, so (-2, -3, 4) comes back as (2, 3,
    // 4).
    Vec3 expectedScale;
};

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, DecomposeRecoversParts) {
    const ComposeCase& c = GetParam();
    const Vec3 position(10, -20, 30);
    Quaternion q;
    q.set(Vec3(1, 2, -1), 0.8f);
    Mat4 m;
    m.compose(position, q, c.scale);

    // compose is T·R·S.
    Mat4 t, r, s;
    t.setTranslate(position);
    r.setWithQuaternion(q);
    s.setScale(c.scale);
    expectMatrixNear(m, t * r * s);

    Vec3 p, sc;
    Quaternion dq;
    m.decompose(p, dq, sc);
    expectVec3Near(p, position);
    expectVec3Near(sc, c.expectedScale);
    // A zero scale leaves a column of length 0, and dividing by it would put NaN or infinity into
    // the rotation.
    for (float v : {dq.x, dq.y, dq.z, dq.w}) {
        EXPECT_TRUE(std::isfinite(v));
    }
    if (c.scale.x == 0 || c.scale.y == 0 || c.scale.z == 0) {
        return; // a flattened axis carries no rotation to recover
    }
    // Rebuilding from the parts gives the matrix back.
    Mat4 rebuilt;
    rebuilt.compose(p, dq, sc);
    expectMatrixNear(rebuilt, m, 1e-4f);
    if (c.scale == c.expectedScale) {
        // Otherwise the sign flips of the scale were folded into the rotation.
        expectSameRotation(dq, q);
    }
}

// Each case becomes its own test, named by the lambda; GoogleTest needs these names to be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Scales, ComposeTest,
    ::testing::Values(ComposeCase{"positive", {2, 3, 4}, {2, 3, 4}},
                      ComposeCase{"negativeX", {-2, 3, 4}, {-2, 3, 4}},
                      ComposeCase{"negativeXY", {-2, -3, 4}, {2, 3, 4}},
                      ComposeCase{"zeroX", {0, 1, 1}, {1e-6f, 1, 1}},
                      ComposeCase{"zeroXZ", {0, 2, 0}, {1e-6f, 2, 1e-6f}}),
    [](const ::testing::TestParamInfo<ComposeCase>& info) { return std::string(info.param.name); });

TEST(QuaternionTest, AnchoredComposeAndDecompose) {
    const Vec3 anchor(50, 25, 5);
    const Vec3 position(100, 200, -30);
    Quaternion q;
    q.set(Vec3(0.2f, 1, 0.3f), 1.1f);
    // One negative factor mirrors the shape. The matrix does not tell which axis was flipped, so
    // the test below compares the rebuilt matrix and not the separate rotation and scale.
    const Vec3 scale(1.5f, -0.5f, 2);
    Mat4 m;
    // The wider tolerance of 1e-4 in this test suits coordinates in the hundreds, where
    // neighbouring floats are already about 1.5e-5 apart.
    m.compose(anchor, position, q, scale);
    // The anchor point lands on position.
    expectVec3Near(m.mult(anchor), position, 1e-4f);
    Mat4 t, r, s, ta;
    t.setTranslate(position);
    r.setWithQuaternion(q);
    s.setScale(scale);
    ta.setTranslate(anchor * -1.0f);
    expectMatrixNear(m, t * r * s * ta, 1e-4f);

    Vec3 p, sc;
    Quaternion dq;
    // The same anchor has to be passed again: the position returned is where the anchor lands, not
    // the translation column of m.
    m.decompose(anchor, p, dq, sc);
    expectVec3Near(p, position, 1e-4f);
    Mat4 rebuilt;
    rebuilt.compose(anchor, p, dq, sc);
    expectMatrixNear(rebuilt, m, 1e-4f);
}

} // namespace
