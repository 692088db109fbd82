/*
 * Checks the matrix class by sending single points and vectors through it and comparing the
 * results with values worked out by hand. It covers the direction of rotations, the different
 * treatment of points and vectors, and which matrices can be inverted. The transformation tests
 * build on this, since a transformation keeps a forward matrix and its inverse in step and must
 * refuse a matrix that has no inverse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effects/arap/Matrix.h"
#include "effects/arap/Transformation.h"

using namespace Orvane::Core::ARAP;

namespace {

constexpr float kHalfPi = 1.5707963f;

// The point carries w = 1, so the matrix's translation takes part.
Point transformed(const Matrix& m, float x, float y, float z) {
    Point p, out;
    p.init(x, y, z);
    m.multiply(p, out);
    return out;
}

} // namespace

TEST(ArapMatrixTest, RotationsAndTheirConventions) {
    Matrix z;
    z.toRotateZ(kHalfPi);
    const Point p = transformed(z, 1, 0, 0);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_EQ(p.w, 1.0f);
    EXPECT_EQ(z.kind, Matrix::kRotation);

    // The axis form turns the other way: the transpose of toRotateZ.
    Matrix axis;
    axis.toRotate(0.7f, 0, 0, 1);
    Matrix expected;
    expected.toRotateZ(0.7f);
    expected.transpose();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(axis.m[r][c], expected.m[r][c], 1e-6f) << r << "," << c;
        }
    }
}

TEST(ArapMatrixTest, VectorsIgnoreTranslationPointsDoNot) {
    Matrix m;
    m.toTranslate(5, 6, 7);
    Vector v, out;
    v.init(1, 2, 3);
    m.multiply(v, out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.w, 0.0f);
    const Point p = transformed(m, 1, 2, 3);
    EXPECT_EQ(p.x, 6.0f);
    EXPECT_EQ(p.z, 10.0f);
    // The raw form works in place and goes by the fourth value: with 0 there, x stays 1 instead of
    // becoming 6.
    float raw[4] = {1, 2, 3, 0};
    m.multiply(raw);
    EXPECT_EQ(raw[0], 1.0f);
}

TEST(ArapMatrixTest, InvertUndoesOnlySingleKinds) {
    Matrix both;
    both.toScale(2, 2, 2);
    // The matrix now holds a scale and a translation, so it is of no single kind. invert must
    // report -1 and leave the matrix as it was, and addMatrix must then leave the forward matrix
    // at identity.
    both.toTranslate(1, 0, 0);
    const Matrix before = both;
    EXPECT_EQ(both.invert(), -1);
    EXPECT_EQ(both.toString(), before.toString());
    Transformation transformation;
    EXPECT_FALSE(transformation.addMatrix(both));
    EXPECT_EQ(transformation.forward.toString(), Matrix().toString());

    // A zero scale has no inverse either.
    Matrix flat;
    flat.toScale(1, 0, 1);
    EXPECT_EQ(flat.invert(), -1);
    EXPECT_EQ(flat.m[1][1], 0.0f);

    Matrix scale;
    scale.toScale(2, 4, 8);
    EXPECT_EQ(scale.invert(), 0);
    EXPECT_EQ(scale.m[1][1], 0.25f);
}

TEST(ArapMatrixTest, TransformationKeepsItsInverse) {
    Matrix rotation, translation, scale;
    rotation.toRotateZ(0.3f);
    translation.toTranslate(4, -2, 1);
    scale.toScale(2, 3, 0.5f);
    Transformation transformation;
    EXPECT_TRUE(transformation.addMatrix(rotation));
    // Premultiplying puts the translation to the left of the rotation, while addMatrix puts the
    // scale on the right.
    EXPECT_TRUE(transformation.addMatrixPremultiply(translation));
    EXPECT_TRUE(transformation.addMatrix(scale));

    const Point forward = transformed(transformation.forward, 1.5f, -2, 3);
    // Expected forward: translation · rotation · scale.
    const Point scaled = transformed(scale, 1.5f, -2, 3);
    // The steps run from right to left: the scale comes first and turns (1.5, -2, 3) into (3, -6,
    // 1.5), which is then rotated and moved.
    const Point turned = transformed(rotation, scaled.x, scaled.y, scaled.z);
    const Point moved = transformed(translation, turned.x, turned.y, turned.z);
    EXPECT_NEAR(forward.x, moved.x, 1e-5f);
    EXPECT_NEAR(forward.y, moved.y, 1e-5f);
    EXPECT_NEAR(forward.z, moved.z, 1e-5f);

    const Point back = transformed(transformation.inverse, forward.x, forward.y, forward.z);
    EXPECT_NEAR(back.x, 1.5f, 1e-5f);
    EXPECT_NEAR(back.y, -2.0f, 1e-5f);
    EXPECT_NEAR(back.z, 3.0f, 1e-5f);
}

TEST(ArapMatrixTest, ToStringPrintsRows) {
    const std::string text = Matrix().toString();
    // rfind with position 0 can match only at the start, so this checks the prefix. The size check
    // then implies three rows of equal length.
    EXPECT_EQ(text.rfind("[ 1.00000 0.00000 0.00000 0.00000]\n", 0), 0u) << text;
    EXPECT_EQ(text.size(), 3 * std::string("[ 1.00000 0.00000 0.00000 0.00000]\n").size());
}
