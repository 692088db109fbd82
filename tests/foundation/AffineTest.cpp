/*
 * Pins the argument order, memory layout and composition rules of a 2D affine transform, mostly by
 * mapping points through it and comparing the results. Simple transforms are checked first, then
 * combined ones against hand-worked points or a step-by-step build. Results that involve
 * trigonometry or inversion are compared with a tolerance, and simple whole-number cases mostly
 * exactly. Angles are in degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "foundation/Affine.h"

using Orvane::Core::Affine;
using Orvane::Core::Vec2;

namespace {

void expectVec2Near(const Vec2& a, const Vec2& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(AffineTest, StorageAndArgumentOrder) {
    static_assert(sizeof(Affine) == 6 * sizeof(float), "Affine holds six floats");
    static_assert(std::is_trivially_copyable<Affine>::value, "Affine is copied as plain bytes");
    // The arguments run a, c, b, d, tx, ty, column by column, which differs from both the alphabet
    // and the stored order. Mixing them up swaps b and c.
    Affine t(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(t.a, 1.0f);
    EXPECT_EQ(t.c, 2.0f);
    EXPECT_EQ(t.b, 3.0f);
    EXPECT_EQ(t.d, 4.0f);
    EXPECT_EQ(t.tx, 5.0f);
    EXPECT_EQ(t.ty, 6.0f);
    // Stored a, b, tx, c, d, ty.
    const float* raw = &t.a;
    const float expected[6] = {1, 3, 5, 2, 4, 6};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(raw[i], expected[i]);
    }
    // x' = a x + b y + tx and y' = c x + d y + ty, so (1, 0) gives (1 + 5, 2 + 6) = (6, 8).
    EXPECT_EQ(t.getTransform(Vec2(1, 0)), Vec2(6, 8));
    EXPECT_EQ(t.getTransform(Vec2(0, 1)), Vec2(8, 10));
    Affine s;
    s.set(1, 2, 3, 4, 5, 6);
    EXPECT_TRUE(s == t);
}

TEST(AffineTest, IdentityAndZero) {
    Affine id(true);
    Affine zero(false);
    for (Vec2 p : {Vec2(0, 0), Vec2(3, -7), Vec2(1e6f, 2)}) {
        EXPECT_EQ(id.getTransform(p), p);
        EXPECT_EQ(zero.getTransform(p), Vec2(0, 0));
    }
}

TEST(AffineTest, ElementaryTransforms) {
    Affine r;
    r.setRotate(90);
    expectVec2Near(r.getTransform(Vec2(1, 0)), Vec2(0, 1));
    Affine s;
    s.setScale(2, 3);
    EXPECT_EQ(s.getTransform(Vec2(1, 1)), Vec2(2, 3));
    Affine t;
    t.setTranslate(4, 5);
    EXPECT_EQ(t.getTransform(Vec2(1, 1)), Vec2(5, 6));
    Affine kx;
    kx.setSkewX(45);
    // The tangent of 45 degrees is 1, so skewX adds y to x and (0, 2) becomes (2, 2); skewY does
    // the reverse.
    expectVec2Near(kx.getTransform(Vec2(0, 2)), Vec2(2, 2));
    Affine ky;
    ky.setSkewY(45);
    expectVec2Near(ky.getTransform(Vec2(2, 0)), Vec2(2, 2));
}

// Modifiers act before the steps already in the transform; multiply puts the
// argument after, premultiply before.
TEST(AffineTest, CompositionOrder) {
    // Each pair of cases tells the two orders apart by its numbers: scaling first gives 1 * 2 + 10
    // = 12, translating first gives (1 + 10) * 2 = 22. The lambdas capture nothing, so they
    // convert to plain function pointers.
    struct Case {
        const char* name;
        void (*build)(Affine&);
        Vec2 input;
        Vec2 expected;
    } cases[] = {
        {"translateThenScaleModifier",
         [](Affine& a) { a.setTranslate(10, 0); a.scale(2, 2); }, {1, 0}, {12, 0}},
        {"scaleThenTranslateModifier",
         [](Affine& a) { a.setScale(2, 2); a.translate(10, 0); }, {1, 0}, {22, 0}},
        {"multiplyAppliesArgumentLast",
         [](Affine& a) { Affine t; t.setTranslate(10, 0); a.setScale(2, 2); a.multiply(t); }, {1, 0}, {12, 0}},
        {"premultiplyAppliesArgumentFirst",
         [](Affine& a) { Affine t; t.setTranslate(10, 0); a.setScale(2, 2); a.premultiply(t); }, {1, 0}, {22, 0}},
        {"rotateModifierActsFirst",
         [](Affine& a) { a.setTranslate(5, 0); a.rotate(90); }, {1, 0}, {5, 1}},
        {"skewModifierActsFirst",
         [](Affine& a) { a.setScale(2, 1); a.skewX(45); }, {0, 1}, {2, 1}},
        {"skewYModifierActsFirst",
         [](Affine& a) { a.setTranslate(0, 3); a.skewY(45); }, {1, 0}, {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Affine a;
        c.build(a);
        expectVec2Near(a.getTransform(c.input), c.expected);
    }
}

TEST(AffineTest, AnchorPositionScaleRotation) {
    Affine a;
    // The arguments are anchor, position, scale and rotation. The point (60, 50) lies 10 right of
    // the anchor, doubled to 20, so it lands at (120, 100).
    a.set(Vec2(50, 50), Vec2(100, 100), Vec2(2, 2), 0);
    expectVec2Near(a.getTransform(Vec2(50, 50)), Vec2(100, 100));
    expectVec2Near(a.getTransform(Vec2(60, 50)), Vec2(120, 100));

    // T(position)·R·S·T(−anchor) built step by step.
    Affine b;
    b.set(Vec2(10, 20), Vec2(-5, 7), Vec2(1.5f, 0.5f), 30);
    Affine ref;
    // Later modifiers act earlier on a point, so the calls follow the product from left to right
    // and the anchor shift, called last, is applied first.
    ref.setTranslate(-5, 7);
    ref.rotate(30);
    ref.scale(1.5f, 0.5f);
    ref.translate(-10, -20);
    for (Vec2 p : {Vec2(0, 0), Vec2(10, 20), Vec2(3, -4)}) {
        expectVec2Near(b.getTransform(p), ref.getTransform(p), 1e-4f);
    }
    expectVec2Near(b.getTransform(Vec2(10, 20)), Vec2(-5, 7));
}

TEST(AffineTest, Inverse) {
    Affine tiny;
    tiny.setScale(1e-4f, 1e-4f);
    Affine out(1, 2, 3, 4, 5, 6);
    // The determinant is about 1e-8 and counts as singular. The call returns false and leaves out
    // untouched, while getInverse falls back to the identity.
    EXPECT_FALSE(tiny.inverse(out));
    EXPECT_TRUE(out == Affine(1, 2, 3, 4, 5, 6));
    EXPECT_TRUE(tiny.getInverse() == Affine(true));

    Affine s;
    s.setScale(2, 4);
    Affine expected;
    expected.setScale(0.5f, 0.25f);
    EXPECT_TRUE(s.getInverse() == expected);

    Affine g;
    // The negative y scale makes the determinant about -0.75, so the singularity test has to look
    // at its size and not its sign.
    g.set(Vec2(3, 4), Vec2(-7, 2), Vec2(1.5f, -0.5f), 33);
    g.skewX(10);
    ASSERT_TRUE(g.inverse(out));
    for (Vec2 p : {Vec2(0, 0), Vec2(10, -3), Vec2(-2, 8)}) {
        expectVec2Near(out.getTransform(g.getTransform(p)), p, 1e-4f);
    }
}

TEST(AffineTest, AverageScale) {
    Affine s;
    s.setScale(2, 3);
    EXPECT_FLOAT_EQ(s.averageScale(), 2.5f);
    Affine r;
    r.setRotate(37);
    // A turn of 37 degrees has diagonal entries near 0.8, yet the result is 1, so scale is
    // measured along the transformed axes.
    EXPECT_FLOAT_EQ(r.averageScale(), 1.0f);
    Affine q;
    q.setScale(1.23456f, 1.0f);
    // (1.23456 + 1) / 2 = 1.11728 is rounded to four places; callers cannot expect the exact mean.
    EXPECT_FLOAT_EQ(q.averageScale(), 1.1173f); // 1.11728 to four places
}

TEST(AffineTest, EqualityTolerance) {
    Affine a(1, 2, 3, 4, 5, 6);
    Affine b = a;
    b.ty += 1e-6f;
    EXPECT_TRUE(a == b);
    // The two additions accumulate to about 1.1e-5, which is beyond the tolerance, while 1e-6
    // alone is within it.
    b.ty += 1e-5f;
    EXPECT_FALSE(a == b);
}

TEST(AffineTest, TransformOverloads) {
    Affine t(2, 0, 0, 3, 1, 1);
    float x = 1, y = 1;
    // Here x' = 2x + 1 and y' = 3y + 1. This form overwrites its arguments, the next writes
    // through pointers, and the last changes the Vec2 in place.
    t.transform(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    float ox = 0, oy = 0;
    t.transform(1.0f, 2.0f, &ox, &oy);
    EXPECT_EQ(ox, 3.0f);
    EXPECT_EQ(oy, 7.0f);
    Vec2 p(1, 2);
    t.transform(p);
    EXPECT_EQ(p, Vec2(3, 7));
    // Both inputs read before either is written.
    Affine swap(0, 1, 1, 0, 0, 0);
    float sx = 1, sy = 2;
    // Writing x before reading it for y would give (2, 2) instead of (2, 1).
    swap.transform(sx, sy);
    EXPECT_EQ(sx, 2.0f);
    EXPECT_EQ(sy, 1.0f);
}

} // namespace
