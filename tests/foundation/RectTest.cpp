/*
 * Exercises Rect, which keeps its origin in x and y and its width and height in z and w, with y
 * growing downwards. Right, bottom and centre are derived from those four numbers, so moving an
 * edge changes either the origin or the size. The later tests cover containment, overlap, union
 * and scaling, where shared edges and negative sizes are the delicate cases.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "foundation/Rect.h"

using Orvane::Core::Rect;
using Orvane::Core::Vec2;

namespace {

void expectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.z, w);
    EXPECT_FLOAT_EQ(r.w, h);
}

TEST(RectTest, LayoutAndAccessors) {
    static_assert(sizeof(Rect) == 4 * sizeof(float), "Rect adds no members to Vec4");
    static_assert(std::is_trivially_copyable<Rect>::value, "Rect is copied as plain bytes");
    Rect r(Vec2(1, 2), Vec2(3, 4));
    expectRect(r, 1, 2, 3, 4);
    EXPECT_EQ(r.getPoint(), Vec2(1, 2));
    EXPECT_EQ(r.getSize(), Vec2(3, 4));
    EXPECT_EQ(r.getRight(), 4.0f);
    EXPECT_EQ(r.getBottom(), 6.0f);
    EXPECT_EQ(r.getTopLeft(), Vec2(1, 2));
    EXPECT_EQ(r.getTopRight(), Vec2(4, 2));
    EXPECT_EQ(r.getBottomLeft(), Vec2(1, 6));
    EXPECT_EQ(r.getBottomRight(), Vec2(4, 6));
    EXPECT_EQ(r.getCenter(), Vec2(2.5f, 4));
    EXPECT_FLOAT_EQ(r.getArea(), 12.0f);
    // The size stays and the origin moves back by half of it: 0 - 3 / 2 = -1.5.
    r.setCenter(Vec2(0, 0));
    expectRect(r, -1.5f, -2, 3, 4);
    r.setPoint(Vec2(0, 0));
    r.setSize(Vec2(10, 10));
    expectRect(r, 0, 0, 10, 10);
    expectRect(Rect(), 0, 0, 0, 0);
}

TEST(RectTest, EdgeSetters) {
    Rect a(5, 0, 4, 4);
    // setRight and setBottom resize, here to 15 - 5 = 10, whereas setLeft and setTop move the
    // rectangle and keep its size.
    a.setRight(15);
    expectRect(a, 5, 0, 10, 4);
    Rect b(5, 0, 4, 4);
    b.setLeft(0);
    expectRect(b, 0, 0, 4, 4);
    Rect c(0, 5, 4, 4);
    c.setBottom(6);
    expectRect(c, 0, 5, 4, 1);
    c.setTop(1);
    expectRect(c, 0, 1, 4, 1);
}

TEST(RectTest, EqualityIsPerComponent) {
    // Each component may differ by 1e-6, however many do; 3e-6 in one is too much.
    EXPECT_TRUE(Rect(0, 0, 1, 1) == Rect(1e-6f, 0, 1, 1));
    EXPECT_TRUE(Rect(0, 0, 1, 1) == Rect(1e-6f, 1e-6f, 1, 1)); // unlike Vec4
    EXPECT_TRUE(Rect(0, 0, 1, 1) != Rect(3e-6f, 0, 1, 1));
}

TEST(RectTest, ContainmentIntersectionTouching) {
    Rect a(0, 0, 10, 10);
    struct Case {
        Rect other;
        bool intersects;
        bool touches;
        bool contains;
    } cases[] = {
        {{10, 0, 5, 5}, false, true, false},   // shared edge
        {{10, 10, 5, 5}, false, true, false},  // shared corner
        {{9, 9, 5, 5}, true, true, false},     // overlap
        {{2, 2, 3, 3}, true, true, true},      // inside
        {{0, 0, 10, 10}, true, true, true},    // itself
        {{20, 20, 5, 5}, false, false, false}, // apart
        {{-5, -5, 30, 30}, true, true, false}, // around
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.other.x << "," << c.other.y);
        // intersects needs a shared area, while touches also accepts a common edge or corner.
        EXPECT_EQ(a.intersects(c.other), c.intersects);
        EXPECT_EQ(a.touches(c.other), c.touches);
        EXPECT_EQ(a.containsRect(c.other), c.contains);
    }
    EXPECT_TRUE(a.containsPoint(Vec2(10, 10)));
    EXPECT_TRUE(a.containsPoint(Vec2(0, 0)));
    EXPECT_FALSE(a.containsPoint(Vec2(10.001f, 5)));
}

TEST(RectTest, IntersectAndUnite) {
    Rect a(0, 0, 10, 10);
    Rect edge = a.intersect(Rect(10, 0, 5, 5));
    expectRect(edge, 10, 0, 0, 5);
    EXPECT_TRUE(edge.isEmpty());
    Rect apart = a.intersect(Rect(20, 20, 5, 5));
    // The far edges are the smaller ones and the origin the larger, so the width is 10 - 20 = -10.
    // The negative size is kept, and isEmpty counts it as empty.
    expectRect(apart, 20, 20, -10, -10);
    EXPECT_TRUE(apart.isEmpty());
    expectRect(a.intersect(Rect(5, -5, 10, 10)), 5, 0, 5, 5);
    expectRect(a, 0, 0, 10, 10);
    // The union spans x from 0 to 25 and y from -5 to 10.
    expectRect(a.unite(Rect(20, -5, 5, 5)), 0, -5, 25, 15);
    EXPECT_FALSE(Rect(0, 0, 1, 1).isEmpty());
    EXPECT_TRUE(Rect(0, 0, 1, 0).isEmpty());
}

TEST(RectTest, IncludeGrowsFromTheOrigin) {
    Rect r;
    // A default Rect already covers the point (0, 0), so that point stays inside as the rectangle
    // grows.
    r.include(Vec2(5, 5));
    expectRect(r, 0, 0, 5, 5);
    r.include(Vec2(-2, 3));
    expectRect(r, -2, 0, 7, 5);
    Rect g = r.getInclude(Vec2(1, 9));
    expectRect(g, -2, 0, 7, 9);
    expectRect(r, -2, 0, 7, 5);
}

TEST(RectTest, ExpandAndScale) {
    // Every side moves out by size * (factor - 1), so a factor of 2 turns a width of 10 into 30,
    // not 20, and 0.5 shrinks it to 0.
    expectRect(Rect(0, 0, 10, 20).scale(2, 2), -10, -20, 30, 60);
    Rect s = Rect(0, 0, 10, 20).scale(0.5f, 1);
    expectRect(s, 5, 0, 0, 20);
    EXPECT_EQ(Rect(0, 0, 10, 20).scale(3, 1).getCenter(), Rect(0, 0, 10, 20).getCenter());
    expectRect(Rect(0, 0, 10, 10).expand(2), -2, -2, 14, 14);
    // The amount applies to each side, so the width grows by 2, and the negative y pulls top and
    // bottom in by 1.
    expectRect(Rect(0, 0, 10, 10).expand(Vec2(1, -1)), -1, 1, 12, 8);
}

} // namespace
