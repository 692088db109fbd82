/*
 * Pins down Mat4 through its public setters, operators and raw m array: storage order, arithmetic,
 * builders, inverse, projections and affine conversion. Most tests start from sample(), a lopsided
 * invertible matrix, so that swapped indices or entries left over from before a call show up as
 * differences. Products are checked against reference(), which goes through getRow and getColumn,
 * so ConstructionOrders has to hold before the product tests mean much. Results that pass through
 * sines, cosines or long sums are compared with an absolute tolerance, the others mostly with
 * operator== or exact float equality.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/Affine.h"
#include "foundation/Mat4.h"

using Orvane::Core::Affine;
using Orvane::Core::Mat4;
using Orvane::Core::Vec3;
using Orvane::Core::Vec4;

namespace {

// A float cannot hold pi exactly, so the cosine of kPi / 2 is tiny but not zero; tests built on it
// therefore compare with a tolerance.
const float kPi = static_cast<float>(M_PI);

// Row r, column c from 1.
float at(const Mat4& m, int r, int c) {
    // Storage is column by column: row 1, column 2 is m[4], and row 3, column 4 is m[14].
    return m.m[(c - 1) * 4 + (r - 1)];
}

// Reference product computed from rows and columns, independent of Mat4::mult.
Mat4 reference(const Mat4& a, const Mat4& b) {
    // Indices here count from 0, unlike in at(). Entry (r, c) is row r of a dotted with column c
    // of b, so b acts on a vector before a does.
    Mat4 out(false);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[c * 4 + r] = a.getRow(r).dot(b.getColumn(c));
        }
    }
    return out;
}

// The tolerance is absolute per element, so matrices with large entries need a wider one than the
// default.
void expectMat4Near(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(a.m[k], b.m[k], tol) << "element " << k;
    }
}

void expectMappedNear(const Vec3& a, const Vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The trailing true means storage order: the first column is (2, 0.5, -1, 0) and the translation
// (4, -5, 6) sits in m[12] to m[14]. The determinant is about 7.36, so the matrix can be inverted,
// and no symmetry hides a transposed result.
Mat4 sample() {
    return Mat4(2, 0.5f, -1, 0, 0.3f, 1.5f, 0.2f, 0, -0.7f, 0.1f, 3, 0, 4, -5, 6, 1, true);
}

TEST(Mat4Test, ConstructionOrders) {
    static_assert(sizeof(Mat4) == 16 * sizeof(float), "Mat4 holds sixteen floats");
    static_assert(std::is_trivially_copyable<Mat4>::value, "Mat4 is copied as plain bytes");
    EXPECT_TRUE(Mat4(true) == Mat4::identity());
    Mat4 zero(false);
    for (float v : zero.m) {
        EXPECT_EQ(v, 0.0f);
    }
    // With false the sixteen numbers are read row by row, so the second one goes to row 1, column
    // 2, which is m[4]. With true they fill m directly.
    Mat4 rows(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, false);
    EXPECT_EQ(rows.m[4], 2.0f);
    EXPECT_EQ(at(rows, 1, 2), 2.0f);
    Mat4 elements(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, true);
    EXPECT_EQ(elements.m[1], 2.0f);
    EXPECT_EQ(at(elements, 2, 1), 2.0f);

    const float a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(Mat4(a, true) == elements);
    EXPECT_TRUE(Mat4(a, false) == rows);
    Mat4 viaSet;
    // The sixteen-argument set() has no order flag and reads row by row, like the constructor with
    // false.
    viaSet.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_TRUE(viaSet == rows);

    Vec4 r1(1, 2, 3, 4), r2(5, 6, 7, 8), r3(9, 10, 11, 12), r4(13, 14, 15, 16);
    // The flag works the other way round for four vectors: true makes them rows and false makes
    // them columns, while for sixteen floats or an array true means column storage.
    EXPECT_TRUE(Mat4(r1, r2, r3, r4, true) == rows);
    EXPECT_TRUE(Mat4(r1, r2, r3, r4, false) == elements);
    EXPECT_EQ(rows.getRow(1), r2);
    EXPECT_EQ(elements.getColumn(2), r3);
    Mat4 t;
    // transpose() writes to its argument and leaves rows as it was, which the last check relies
    // on; setTranspose() works in place.
    rows.transpose(t);
    EXPECT_TRUE(t == elements);
    t.setTranspose();
    EXPECT_TRUE(t == rows);
}

TEST(Mat4Test, EqualityTolerance) {
    Mat4 a = sample();
    Mat4 b = a;
    // Element 7 of sample() is 0, so the small step is not lost to rounding. One step of 1e-6
    // still compares equal and two steps do not, which puts the tolerance of operator== between
    // 1e-6 and 2e-6.
    b.m[7] += 1e-6f;
    EXPECT_TRUE(a == b);
    b.m[7] += 1e-6f;
    EXPECT_FALSE(a == b);
}

TEST(Mat4Test, ElementWiseArithmetic) {
    Mat4 a = sample();
    Mat4 b = a;
    b.subtract(a);
    EXPECT_TRUE(b == Mat4(false));
    // Doubling a float is exact in binary, so a + a, a * 2 and the later subtraction agree without
    // rounding error.
    Mat4 sum = a + a;
    EXPECT_TRUE(sum == a * 2.0f);
    EXPECT_TRUE(sum - a == a);
    Mat4 c = a;
    c.add(a);
    EXPECT_TRUE(c == sum);
    Mat4 out;
    Mat4::subtract(sum, a, out);
    EXPECT_TRUE(out == a);
    Mat4::add(a, a, out);
    EXPECT_TRUE(out == sum);
}

TEST(Mat4Test, ProductsMatchReferenceAndAllowAliasing) {
    Mat4 a = sample();
    Mat4 b;
    b.setRotation(0.7f, 1, 2, 3);
    // translate() multiplies on the right, so b moves a point first and rotates it afterwards.
    b.translate(1, -2, 3);
    expectMat4Near(a * b, reference(a, b));
    Mat4 c(false);
    Mat4::mult(a, b, c);
    Mat4 aliased = a;
    // The destination is also an input here. Writing results straight into it would overwrite
    // entries that later sums still read; the same is checked for the right operand below.
    Mat4::mult(aliased, b, aliased);
    EXPECT_TRUE(aliased == c);
    Mat4 aliasedB = b;
    Mat4::mult(a, aliasedB, aliasedB);
    EXPECT_TRUE(aliasedB == c);
    Mat4 self = a;
    // The member form computes self * b, not b * self.
    self.mult(b);
    EXPECT_TRUE(self == c);
}

TEST(Mat4Test, VectorProducts) {
    Mat4 t;
    t.setTranslate(1, 2, 3);
    // A Vec3 is treated as a point with w = 1, so it picks up the translation;
    // multWithoutTranslate treats it as a direction.
    EXPECT_EQ(t.mult(Vec3(0, 0, 0)), Vec3(1, 2, 3));
    EXPECT_EQ(t * Vec3(1, 1, 1), Vec3(2, 3, 4));
    EXPECT_EQ(t.multWithoutTranslate(Vec3(0, 0, 0)), Vec3(0, 0, 0));
    EXPECT_EQ(t.multWithoutTranslate(Vec3(1, 1, 1)), Vec3(1, 1, 1));
    EXPECT_EQ(t * Vec4(1, 1, 1, 0), Vec4(1, 1, 1, 0));
    // The translation is weighted by w: 1 + 2 * 1 = 3, 1 + 2 * 2 = 5, 1 + 2 * 3 = 7, and w itself
    // stays 2.
    EXPECT_EQ(t.mult(Vec4(1, 1, 1, 2)), Vec4(3, 5, 7, 2));
    Mat4 p(false);
    p.set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f);
    // The last row gives w = 0.5, so projecting divides by it and doubles the point. Plain mult()
    // on a Vec3 skips that division.
    EXPECT_EQ(p.multAndProject(Vec3(1, 2, 3)), Vec3(2, 4, 6));
    EXPECT_EQ(p.mult(Vec3(1, 2, 3)), Vec3(1, 2, 3));
}

TEST(Mat4Test, RotationsFollowRightHandRule) {
    Mat4 z;
    z.setZRotation(kPi / 2);
    // A positive quarter turn carries x to y about z, y to z about x, and z to x about y.
    expectMappedNear(z.mult(Vec3(1, 0, 0)), Vec3(0, 1, 0));
    Mat4 x;
    x.setXRotation(kPi / 2);
    expectMappedNear(x.mult(Vec3(0, 1, 0)), Vec3(0, 0, 1));
    Mat4 y;
    y.setYRotation(kPi / 2);
    expectMappedNear(y.mult(Vec3(0, 0, 1)), Vec3(1, 0, 0));

    // Axis-angle agrees with the elementary rotations; the axis is normalised.
    Mat4 axis;
    axis.setRotation(0.9f, Vec3(0, 0, 5));
    Mat4 elementary;
    elementary.setZRotation(0.9f);
    expectMat4Near(axis, elementary);
    axis.setRotation(0.9f, 3, 0, 0);
    elementary.setXRotation(0.9f);
    expectMat4Near(axis, elementary);
    // A zero axis becomes the x axis.
    axis.setRotation(0.9f, 0, 0, 0);
    // elementary still holds the x rotation set above.
    expectMat4Near(axis, elementary);
}

TEST(Mat4Test, RightMultipliedModifiersApplyFirst) {
    Mat4 base = sample();
    // apply changes an existing matrix and build creates the same transform from scratch. The
    // lambdas capture nothing, so they convert to plain function pointers. The odd w values in the
    // Vec4 rows (9 and 7) must have no effect on the result.
    struct Step {
        const char* name;
        void (*apply)(Mat4&);
        void (*build)(Mat4&);
    } steps[] = {
        {"translate", [](Mat4& m) { m.translate(1, 2, 3); }, [](Mat4& m) { m.setTranslate(1, 2, 3); }},
        {"translateVec4", [](Mat4& m) { m.translate(Vec4(1, 2, 3, 9)); },
         [](Mat4& m) { m.setTranslate(Vec3(1, 2, 3)); }},
        {"scale", [](Mat4& m) { m.scale(2, 3, 4); }, [](Mat4& m) { m.setScale(2, 3, 4); }},
        {"scaleVec4", [](Mat4& m) { m.scale(Vec4(2, 3, 4, 9)); }, [](Mat4& m) { m.setScale(Vec3(2, 3, 4)); }},
        {"rotate", [](Mat4& m) { m.rotate(0.5f, 1, 1, 0); }, [](Mat4& m) { m.setRotation(0.5f, 1, 1, 0); }},
        {"rotateVec3", [](Mat4& m) { m.rotate(0.5f, Vec3(0, 2, 1)); },
         [](Mat4& m) { m.setRotation(0.5f, Vec3(0, 2, 1)); }},
        {"rotateVec4", [](Mat4& m) { m.rotate(0.5f, Vec4(0, 2, 1, 7)); },
         [](Mat4& m) { m.setRotation(0.5f, 0, 2, 1); }},
        {"rotateX", [](Mat4& m) { m.rotateX(0.3f); }, [](Mat4& m) { m.setXRotation(0.3f); }},
        {"rotateY", [](Mat4& m) { m.rotateY(0.3f); }, [](Mat4& m) { m.setYRotation(0.3f); }},
        {"rotateZ", [](Mat4& m) { m.rotateZ(0.3f); }, [](Mat4& m) { m.setZRotation(0.3f); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Each step gets a fresh copy of base, so the steps do not build on each other.
        Mat4 applied = base;
        s.apply(applied);
        // Starting from zeros means a build that left some entry unset, such as m[15], would break
        // the comparison.
        Mat4 x(false);
        s.build(x);
        expectMat4Near(applied, reference(base, x));
    }
}

TEST(Mat4Test, SettersOverwriteEverything) {
    Mat4 m = sample();
    m.setScale(2, 3, 4);
    Mat4 expected(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, true);
    EXPECT_TRUE(m == expected);
    m = sample();
    m.setTranslate(Vec3(7, 8, 9));
    EXPECT_TRUE(m == Mat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1, true));
    // position() replaces the translation instead of adding to it: x goes from 7 to 1, not to 8.
    m.position(Vec3(1, 2, 3));
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    EXPECT_EQ(m.m[0], 1.0f);
    m.setZero();
    EXPECT_TRUE(m == Mat4(false));
    m.setIdentity();
    EXPECT_TRUE(m == Mat4(true));
    // setRow and setColumn count from 0 while at() counts from 1, so row 2 here is read back as
    // row 3.
    m.setRow(2, Vec4(1, 2, 3, 4));
    EXPECT_EQ(at(m, 3, 4), 4.0f);
    m.setColumn(0, Vec4(5, 6, 7, 8));
    EXPECT_EQ(at(m, 4, 1), 8.0f);
}

TEST(Mat4Test, Inverse) {
    Mat4 singular = sample();
    // A zero row makes the determinant exactly 0. The failed inverse must return false and also
    // reset out to the identity, which is why out starts as something else.
    singular.setRow(1, Vec4(0, 0, 0, 0));
    Mat4 out = sample();
    EXPECT_FALSE(singular.getInverse(out));
    EXPECT_TRUE(out == Mat4(true));
    EXPECT_EQ(singular.determinant(), 0.0f);

    Mat4 s;
    s.setScale(2, 4, 8);
    ASSERT_TRUE(s.getInverse(out));
    Mat4 expected;
    expected.setScale(0.5f, 0.25f, 0.125f);
    EXPECT_TRUE(out == expected);
    EXPECT_FLOAT_EQ(s.determinant(), 64.0f);

    Mat4 a = sample();
    ASSERT_TRUE(a.getInverse(out));
    // Both orders are checked, since a product close to the identity on one side could hide errors
    // that the other shows.
    expectMat4Near(a * out, Mat4(true));
    expectMat4Near(out * a, Mat4(true));

    // A tiny but non-zero determinant is still inverted.
    Mat4 tiny;
    // The determinant is about 1e-9, so a cutoff at a customary small epsilon would wrongly reject
    // this matrix.
    tiny.setScale(1e-3f, 1e-3f, 1e-3f);
    EXPECT_TRUE(tiny.getInverse(out));
    EXPECT_NEAR(out.m[0], 1000.0f, 1e-2f);
}

TEST(Mat4Test, Determinant) {
    Mat4 r;
    r.setRotation(1.1f, 1, -2, 0.5f);
    EXPECT_NEAR(r.determinant(), 1.0f, 1e-5f);
    Mat4 m(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 0, 5, 5, 5, 1, true);
    // 2 * 3 * -1 = -6; the translation of 5, 5, 5 adds nothing because the bottom row is 0, 0, 0,
    // 1.
    EXPECT_FLOAT_EQ(m.determinant(), -6.0f);
    // Swapping two rows flips the sign.
    Mat4 swapped = sample();
    // Row 0 has to be saved before it is overwritten, or the swap would duplicate row 2.
    Vec4 r0 = swapped.getRow(0);
    swapped.setRow(0, swapped.getRow(2));
    swapped.setRow(2, r0);
    EXPECT_NEAR(swapped.determinant(), -sample().determinant(), 1e-4f);
}

TEST(Mat4Test, AEToGLConversion) {
    Mat4 m = Mat4::getAEToGLConversionMatrix(100, 50);
    // The origin moves from the top-left corner to the centre of the 100 by 50 area, and y and z
    // change sign: x - 50, 25 - y, -z.
    EXPECT_EQ(m.mult(Vec3(0, 0, 0)), Vec3(-50, 25, 0));
    EXPECT_EQ(m.mult(Vec3(100, 50, 0)), Vec3(50, -25, 0));
    EXPECT_EQ(m.mult(Vec3(0, 0, 10)), Vec3(-50, 25, -10));
}

TEST(Mat4Test, Projections) {
    Mat4 o;
    // The third argument is the edge that maps to y = 1, so passing 25 before -25 keeps y pointing
    // up.
    o.setOrtho(-50, 50, 25, -25, -1, 100);
    Vec3 p = o.mult(Vec3(50, 25, 0));
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    Vec3 q = o.mult(Vec3(-50, -25, 1));
    EXPECT_FLOAT_EQ(q.x, -1.0f);
    EXPECT_FLOAT_EQ(q.y, -1.0f);
    EXPECT_NEAR(q.z, -1.0f, 1e-6f); // z = 1 is the near plane in front of the viewer

    // A point on the near plane maps to depth −1, on the far plane to 1.
    Mat4 persp;
    persp.setPerspective(kPi / 2, 2.0f, 1.0f, 10.0f);
    EXPECT_NEAR(persp.multAndProject(Vec3(0, 0, -1)).z, -1.0f, 1e-5f);
    EXPECT_NEAR(persp.multAndProject(Vec3(0, 0, -10)).z, 1.0f, 1e-5f);
    // At distance 1 the half height is tan(45°) = 1 and the aspect of 2 makes the half width 2, so
    // (2, 1) is the top right corner.
    Vec3 corner = persp.multAndProject(Vec3(2, 1, -1)); // fovy 90°: top edge at y = −z
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    // The projected w comes from -z, not from a constant, hence the zero here.
    EXPECT_EQ(persp.m[15], 0.0f);

    // A symmetric frustum is the same projection.
    Mat4 frustum = sample();
    frustum.setFrustum(-2, 2, -1, 1, 1, 10);
    expectMat4Near(frustum, persp);
    Mat4 skewed;
    skewed.setFrustum(0, 2, 0, 1, 1, 10);
    expectMappedNear(skewed.multAndProject(Vec3(2, 1, -1)), Vec3(1, 1, -1));
}

TEST(Mat4Test, LookAtWritesOnlyTheRotationBlock) {
    Mat4 m;
    m.setTranslate(7, 8, 9);
    m.m[3] = 0.25f;
    // With this eye, target and up vector the rotation is the identity. The eye position must not
    // leak into the translation, and the 0.25 in the bottom row must survive.
    m.setLookAt(Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0));
    Mat4 expected;
    expected.setTranslate(7, 8, 9);
    expected.m[3] = 0.25f;
    EXPECT_TRUE(m == expected);

    // Looking from +x toward the origin: local z points to the eye.
    Mat4 l;
    l.setLookAt(10, 0, 0, 0, 0, 0, 0, 1, 0);
    expectMappedNear(l.multWithoutTranslate(Vec3(0, 0, 1)), Vec3(1, 0, 0));
    expectMappedNear(l.multWithoutTranslate(Vec3(0, 1, 0)), Vec3(0, 1, 0));
    // Local x is up cross local z: (0, 1, 0) × (1, 0, 0) = (0, 0, -1).
    expectMappedNear(l.multWithoutTranslate(Vec3(1, 0, 0)), Vec3(0, 0, -1));
}

TEST(Mat4Test, MaxScaleOnAxis) {
    Mat4 m;
    m.setRotation(0.4f, 1, 1, 1);
    m.scale(2, 5, 3);
    m.translate(100, 100, 100);
    // Scaling on the right stretches the columns of the rotation to lengths 2, 5 and 3; the
    // translation column must not count, though it is far longer.
    EXPECT_NEAR(m.getMaxScaleOnAxis(), 5.0f, 1e-5f);
}

TEST(Mat4Test, AffineConversion) {
    Affine a(1, 2, 3, 4, 5, 6); // a=1 c=2 b=3 d=4 tx=5 ty=6
    Mat4 m = sample();
    m.setWithAffine(a);
    // The second constructor argument lands in row 2, column 1 and the third in row 1, column 2,
    // so the first four numbers run down the columns.
    EXPECT_EQ(at(m, 1, 1), 1.0f);
    EXPECT_EQ(at(m, 1, 2), 3.0f);
    EXPECT_EQ(at(m, 1, 4), 5.0f);
    EXPECT_EQ(at(m, 2, 1), 2.0f);
    EXPECT_EQ(at(m, 2, 2), 4.0f);
    EXPECT_EQ(at(m, 2, 4), 6.0f);
    EXPECT_EQ(at(m, 3, 3), 1.0f);
    EXPECT_EQ(at(m, 4, 4), 1.0f);
    EXPECT_EQ(at(m, 3, 1), 0.0f);
    EXPECT_TRUE(m.getAffine() == a);
    // The same point maps the same way through both.
    Vec3 p = m.mult(Vec3(2, -1, 0));
    Orvane::Core::Vec2 q = a.getTransform(Orvane::Core::Vec2(2, -1));
    // Both give (4, 6): 1 * 2 + 3 * -1 + 5 = 4 and 2 * 2 + 4 * -1 + 6 = 6.
    EXPECT_FLOAT_EQ(p.x, q.x);
    EXPECT_FLOAT_EQ(p.y, q.y);
}

} // namespace
