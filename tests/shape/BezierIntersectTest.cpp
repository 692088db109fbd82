/*
 * Checks how cubics are cut into simple pieces and how crossings with lines, other curves and the
 * curve itself are found. A crossing comes back as a Vec2 that is a pair of parameters, not a
 * position: x belongs to the first curve and y to the second. The tests therefore evaluate both
 * curves at the pair and compare the positions. Pieces from a reduction carry their t range on the
 * parent curve, which ties their results back to the whole.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "shape/Bezier.h"
#include "shape/BezierUtil.h"
#include "ShapeTestUtil.h"

using namespace Orvane::Core;
using ShapeTest::expectNear;
using ShapeTest::Owned;

namespace {

TEST(BezierIntersectTest, Simplicity) {
    EXPECT_TRUE(Bezier(0, 0, 1, 0, 2, 0, 3, 0).simple());
    EXPECT_FALSE(Bezier(0, 0, 1, 1, 2, -1, 3, 0).simple());
    EXPECT_FALSE(Bezier(0, 0, 0, 1, 1, 1, 1, 0).simple()); // normals 180 degrees apart
    // The end tangents (1, 0.2) and (1, -0.2) differ by only about 23 degrees, so this bend still
    // counts as simple.
    EXPECT_TRUE(Bezier(0, 0, 1, 0.2f, 2, 0.2f, 3, 0).simple());
    EXPECT_FALSE(Bezier(2, 2, 2, 2, 2, 2, 2, 2).simple());
    // A diagonal straight cubic is simple despite rounding in its normals.
    // (Its two unit normals have a float dot product of 1.00000012.)
    std::unique_ptr<Bezier> diagonal(BezierUtil::makeline(Vec2(0.1f, 0.3f), Vec2(8.7f, 3.1f)));
    EXPECT_TRUE(diagonal->simple());
    // So its reduction covers the whole curve instead of stopping at once.
    Owned<Bezier> pieces;
    diagonal->reduce(pieces.items);
    ASSERT_FALSE(pieces.items.empty());
    EXPECT_FLOAT_EQ(pieces.items.back()->getT2(), 1.0f);
}

// The pieces must cover the parent from 0 to 1 with no gap, each starting where the one before it
// ends. The ASSERT leaves only this helper, which is enough to protect front() and back() from an
// empty list.
void expectContiguousSimplePieces(Bezier& curve, const std::vector<Bezier*>& pieces) {
    ASSERT_FALSE(pieces.empty());
    EXPECT_FLOAT_EQ(pieces.front()->getT1(), 0.0f);
    EXPECT_FLOAT_EQ(pieces.back()->getT2(), 1.0f);
    for (size_t i = 0; i < pieces.size(); ++i) {
        Bezier* piece = pieces[i];
        EXPECT_TRUE(piece->simple()) << i;
        if (i > 0) {
            EXPECT_NEAR(pieces[i - 1]->getT2(), piece->getT1(), 1e-6f);
            expectNear(pieces[i - 1]->lastPoint(), piece->startPoint(), 1e-4f);
        }
        // A piece has its own 0 to 1 parameter, mapped linearly to the parent: one covering 0.25
        // to 0.5 has its middle at 0.375 there.
        const float mid = 0.5f * (piece->getT1() + piece->getT2());
        expectNear(piece->get(0.5f), curve.get(mid), 1e-2f);
    }
}

TEST(BezierIntersectTest, ReduceGivesContiguousSimplePieces) {
    Bezier s(0, 0, 100, 100, 200, -100, 300, 0);
    Owned<Bezier> pieces;
    s.reduce(pieces.items);
    // The slope in y vanishes near t = 0.211 and 0.789, and two inner cuts already give three
    // pieces.
    EXPECT_GT(pieces.items.size(), 2u);
    expectContiguousSimplePieces(s, pieces.items);

    Bezier arch(0, 0, 0, 100, 100, 100, 100, 0);
    Owned<Bezier> archPieces;
    arch.reduce(archPieces.items);
    expectContiguousSimplePieces(arch, archPieces.items);

    // A simple curve reduces to pieces split only at its extrema.
    Bezier straight(0, 0, 1, 0, 2, 0, 3, 0);
    Owned<Bezier> one;
    straight.reduce(one.items);
    ASSERT_EQ(one.items.size(), 1u);
}

TEST(BezierIntersectTest, LineCrossings) {
    Bezier arch(0, 0, 0, 100, 100, 100, 100, 0);
    Line across(50, -10, 50, 100);
    std::vector<Vec2> out;
    arch.intersects(&across, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GE(out[0].y, 0.0f);
    EXPECT_LE(out[0].y, 1.0f);
    expectNear(arch.get(out[0].x), across.get(out[0].y), 1e-2f);
    // The arch is symmetric about x = 50, so the crossing is at t = 0.5, at a height of 75. The
    // segment above ends at 100 and reaches it; the one below ends at 40.
    EXPECT_NEAR(out[0].x, 0.5f, 1e-4f);

    // A segment that stops short of the curve meets nothing.
    Line shortOne(50, -10, 50, 40);
    out.clear();
    arch.intersects(&shortOne, out);
    EXPECT_TRUE(out.empty());
}

TEST(BezierIntersectTest, CurveCurveCrossings) {
    Bezier a(0, 0, 30, 100, 70, 100, 100, 0);
    Bezier b(0, 60, 30, -20, 70, -20, 100, 60);
    std::vector<Vec2> out;
    a.intersects(&b, out);
    // Both curves have the same x at equal t, so they meet where 300t(1-t) = 60 - 240t(1-t), near
    // t = 0.127 and 0.873. The count is a minimum because one crossing may be reported by several
    // close pairs.
    ASSERT_GE(out.size(), 2u);
    for (const Vec2& pair : out) {
        expectNear(a.get(pair.x), b.get(pair.y), 1.0f);
    }
    // Straight cubics: rounding noise must not stop their reduction.
    std::unique_ptr<Bezier> c(BezierUtil::makeline(Vec2(0.1f, 0.3f), Vec2(8.7f, 3.1f)));
    std::unique_ptr<Bezier> d(BezierUtil::makeline(Vec2(0.2f, 3.5f), Vec2(9.1f, -0.4f)));
    out.clear();
    c->intersects(d.get(), out);
    ASSERT_FALSE(out.empty());
    for (const Vec2& pair : out) {
        expectNear(c->get(pair.x), d->get(pair.y), 0.5f);
    }
}

TEST(BezierIntersectTest, CurveListsTestEveryOverlappingPair) {
    Bezier wave(0, 50, 30, -50, 70, 150, 100, 50);
    Owned<Bezier> three;
    wave.reduce(three.items);
    ASSERT_GE(three.items.size(), 2u);
    Bezier flat(0, 60, 33, 60, 66, 60, 100, 60);
    std::vector<Bezier*> one{&flat};
    std::vector<Vec2> out;
    Bezier::curveIntersects(one, three.items, out);
    // The wave crosses y = 60 twice, in different pieces.
    ASSERT_GE(out.size(), 2u);
    // pair.y is used on the whole wave although its pieces were passed in, so results must be
    // mapped through the range of the piece.
    for (const Vec2& pair : out) {
        EXPECT_NEAR(wave.get(pair.y).y, 60.0f, 1.0f);
        EXPECT_NEAR(flat.get(pair.x).x, wave.get(pair.y).x, 1.0f);
    }
}

TEST(BezierIntersectTest, SelfIntersection) {
    Bezier loop(0, 0, 150, 100, -50, 100, 100, 0);
    std::vector<Vec2> out;
    // A null second curve asks for crossings of the curve with itself. This loop crosses at x =
    // 50, with t near 0.173 and 0.827.
    loop.intersects(nullptr, out);
    ASSERT_FALSE(out.empty());
    for (const Vec2& pair : out) {
        // Neighbouring parts of a curve share a point at the same t; such a contact must not be
        // reported as a crossing.
        EXPECT_GT(std::fabs(pair.x - pair.y), 0.1f);
        expectNear(loop.get(pair.x), loop.get(pair.y), 1.0f);
    }
    Bezier arch(0, 0, 0, 100, 100, 100, 100, 0);
    out.clear();
    arch.selfIntersects(out);
    EXPECT_TRUE(out.empty());
}

} // namespace
