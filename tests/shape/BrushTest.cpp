/*
 * Checks Brush from its factories through to the values a shader would read. A style number set at
 * creation decides which getters and setters succeed, and the tests use it as their key
 * throughout. Complex gradients get the closest look: colour stops keep their insertion index for
 * the indexed accessors, while a sorted copy is produced on request, and both views must stay in
 * step when stops are added, replaced or moved. Factories return raw pointers that each test wraps
 * in a unique_ptr, so the caller owns the brush.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Affine.h"
#include "shape/Brush.h"

using namespace Orvane::Core;

namespace {

const Color kRed(1, 0, 0, 1);
const Color kGreen(0, 1, 0, 1);
const Color kBlue(0, 0, 1, 1);

TEST(BrushTest, FactoriesAndKinds) {
    struct Case {
        Brush* brush;
        int style;
    };
    const GLTexture tex(7, true);
    Case cases[] = {
        {Brush::solidColor(kRed), 0},
        {Brush::linearGradient(0, 0, 10, 0, kRed, kBlue), 1},
        {Brush::radialGradient(5, 5, 3, kRed, kBlue), 2},
        {Brush::sweepGradient(5, 5, kRed, kBlue), 3},
        {Brush::complexLinearGradient(0, 0, 10, 0), 4},
        {Brush::complexRadialGradient(5, 5, 6, 5, 3), 5},
        {Brush::complexSweepGradient(5, 5), 6},
        {Brush::imagePattern(tex, Vec2(4, 4), Rect(), 0, 1), 7},
        // Two equal colours make a solid brush of that colour.
        {Brush::linearGradient(0, 0, 10, 0, kGreen, kGreen), 0},
        {Brush::radialGradient(0, 0, 1, kGreen, kGreen), 0},
        {Brush::sweepGradient(0, 0, kGreen, kGreen), 0},
    };
    // EXPECT rather than ASSERT keeps the loop going, so one wrong kind does not hide the others.
    // Accessors that do not fit a kind return false instead of failing hard, which is why every
    // brush can be put through the same calls.
    for (Case& c : cases) {
        std::unique_ptr<Brush> brush(c.brush);
        EXPECT_EQ(brush->getStyle(), c.style);
        Color color;
        EXPECT_EQ(brush->getSolidColor(color), c.style == 0);
        EXPECT_EQ(brush->getSimpleGradientStartColor(color), c.style >= 1 && c.style <= 3);
        EXPECT_EQ(brush->complexGradientAddColorStop(kRed, 0.5f), c.style >= 4 && c.style <= 6);
        EXPECT_EQ(brush->setImagePattern(GLTexture(3, false)), c.style == 7);
        // The setter on the line before has already run, so an image brush reports the new id 3
        // and no longer the 7 it was made with. Other kinds refused the texture and report id 0.
        EXPECT_EQ(brush->getImagePattern().id, c.style == 7 ? 3u : 0u);
    }
    std::unique_ptr<Brush> same(Brush::linearGradient(0, 0, 10, 0, kGreen, kGreen));
    Color color;
    ASSERT_TRUE(same->getSolidColor(color));
    EXPECT_TRUE(color.equal(kGreen));

    std::unique_ptr<Brush> linear(Brush::linearGradient(1, 2, 3, 4, kRed, kBlue));
    // A linear gradient keeps its start in the complex point and its end in the extent, so (3, 4)
    // here is an end position and not a size.
    EXPECT_EQ(linear->getComplexPoint(), Vec2(1, 2));
    EXPECT_EQ(linear->getExtent(), Vec2(3, 4));
    ASSERT_TRUE(linear->setSimpleGradientEndColor(kGreen));
    ASSERT_TRUE(linear->getSimpleGradientEndColor(color));
    EXPECT_TRUE(color.equal(kGreen));
    EXPECT_EQ(linear->getColorCount(), 2);
    std::unique_ptr<Brush> radial(Brush::complexRadialGradient(1, 2, 3, 4, 5));
    EXPECT_EQ(radial->getComplexPoint(), Vec2(1, 2));
    // For a complex radial gradient the same two fields hold the first two coordinate pairs, with
    // the radius kept apart.
    EXPECT_EQ(radial->getExtent(), Vec2(3, 4));
    EXPECT_EQ(radial->getRadius(), 5.0f);
}

TEST(BrushTest, AlphaIsClamped) {
    std::unique_ptr<Brush> brush(Brush::solidColor(kRed));
    EXPECT_EQ(brush->getAlpha(), 1.0f);
    brush->setAlpha(1.5f);
    EXPECT_EQ(brush->getAlpha(), 1.0f);
    brush->setAlpha(-2.0f);
    EXPECT_EQ(brush->getAlpha(), 0.0f);
    brush->setAlpha(0.25f);
    EXPECT_EQ(brush->getAlpha(), 0.25f);
    // The factory clamps as the setter does: an alpha of 3 is stored as 1.
    std::unique_ptr<Brush> image(Brush::imagePattern(GLTexture(1, false), Vec2(2, 2), Rect(), 0, 3.0f));
    EXPECT_EQ(image->getAlpha(), 1.0f);
}

TEST(BrushTest, StopsAreLimitedAndSortedForTheShader) {
    std::unique_ptr<Brush> brush(Brush::complexLinearGradient(0, 0, 1, 0));
    EXPECT_TRUE(brush->complexGradientAddColorStop(kRed, 0.7f));
    EXPECT_TRUE(brush->complexGradientAddColorStop(kGreen, 0.2f));
    EXPECT_TRUE(brush->complexGradientAddColorStop(kBlue, 1.5f)); // clamped to 1
    // Insertion order is what the indexed accessors see...
    float stop = 0;
    ASSERT_TRUE(brush->getStopForComplexGradientAtIndex(0, stop));
    EXPECT_EQ(stop, 0.7f);
    ASSERT_TRUE(brush->getStopForComplexGradientAtIndex(2, stop));
    EXPECT_EQ(stop, 1.0f);
    // Three stops exist, so index 3 is the first one past the end and must be refused.
    EXPECT_FALSE(brush->getStopForComplexGradientAtIndex(3, stop));
    // ...while the shader gets ascending stops with their colours.
    std::vector<Color> colors;
    std::vector<float> stops;
    brush->getSortedStops(colors, stops);
    ASSERT_EQ(stops, (std::vector<float>{0.2f, 0.7f, 1.0f}));
    EXPECT_TRUE(colors[0].equal(kGreen));
    EXPECT_TRUE(colors[1].equal(kRed));
    EXPECT_TRUE(colors[2].equal(kBlue));

    // A stop at an existing position replaces that stop's colour.
    EXPECT_TRUE(brush->complexGradientAddColorStop(kBlue, 0.7f));
    EXPECT_EQ(brush->getColorCount(), 3);
    Color color;
    // Red was added first at 0.7, so its slot is index 0. Replacing the colour keeps that slot and
    // leaves the count at 3; a removal followed by an append would have put blue at index 2.
    ASSERT_TRUE(brush->getColorForComplexGradientAtIndex(0, color));
    EXPECT_TRUE(color.equal(kBlue));

    // At most 21 stops.
    for (int k = 0; k < 30; ++k) {
        // Offers 30 new positions, 0.30 to 0.59, none of which matches the stops at 0.2, 0.7 and
        // 1. With 3 stops present, 18 more fit before the limit of 21, and the remaining 12 are
        // refused.
        brush->complexGradientAddColorStop(kRed, 0.01f * static_cast<float>(k + 30));
    }
    EXPECT_EQ(brush->getColorCount(), Brush::kMaxStops);
    // The position has to be a new one: an existing position would only replace a colour and would
    // not test the limit.
    EXPECT_FALSE(brush->complexGradientAddColorStop(kRed, 0.001f));
}

TEST(BrushTest, MovingAStopOntoAnotherKeepsTheRecordsConsistent) {
    std::unique_ptr<Brush> brush(Brush::complexSweepGradient(0, 0));
    brush->complexGradientAddColorStop(kRed, 0.0f);
    brush->complexGradientAddColorStop(kGreen, 0.5f);
    brush->complexGradientAddColorStop(kBlue, 1.0f);

    // A plain move re-sorts.
    ASSERT_TRUE(brush->setStopForComplexGradientAtIndex(0, 0.75f));
    std::vector<Color> colors;
    std::vector<float> stops;
    brush->getSortedStops(colors, stops);
    EXPECT_EQ(stops, (std::vector<float>{0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(colors[1].equal(kRed));

    // Moving blue (index 2) onto green's 0.5 replaces green.
    ASSERT_TRUE(brush->setStopForComplexGradientAtIndex(2, 0.5f));
    // Merging removes a record, so the indices above it must close up: red stays at 0 and blue
    // drops from 2 to 1.
    EXPECT_EQ(brush->getColorCount(), 2);
    // The stop list and the position-to-index map describe the same stops; a leftover key for the
    // old position 1.0 would make the sizes differ.
    EXPECT_EQ(brush->getStops().size(), brush->getStopIndex().size());
    brush->getSortedStops(colors, stops);
    ASSERT_EQ(stops, (std::vector<float>{0.5f, 0.75f}));
    EXPECT_TRUE(colors[0].equal(kBlue));
    EXPECT_TRUE(colors[1].equal(kRed));
    // Every index below the count reads a live stop whose colour matches.
    for (unsigned short i = 0; i < 2; ++i) {
        float stop = 0;
        Color color;
        ASSERT_TRUE(brush->getStopForComplexGradientAtIndex(i, stop));
        ASSERT_TRUE(brush->getColorForComplexGradientAtIndex(i, color));
        // Looks the position up in the map and expects the index it was read from, which proves
        // that both directions agree after the merge.
        EXPECT_EQ(brush->getStopIndex().at(stop), i);
    }
    // Index 2 was valid before the merge and is now past the end.
    EXPECT_FALSE(brush->setStopForComplexGradientAtIndex(2, 0.1f));
    // Colour setter by index: index 1 is the moved stop, now first in order.
    ASSERT_TRUE(brush->setColorForComplexGradientAtIndex(1, kGreen));
    brush->getSortedStops(colors, stops);
    EXPECT_TRUE(colors[0].equal(kGreen));
}

TEST(BrushTest, ImagePatternTransform) {
    std::unique_ptr<Brush> whole(Brush::imagePattern(GLTexture(5, false), Vec2(1280, 720), Rect(), 0, 1));
    // An empty rectangle gives no size of its own, so the extent falls back to the image size, and
    // with no offset or angle the transform stays the identity.
    EXPECT_EQ(whole->getExtent(), Vec2(1280, 720));
    const Mat4 identity(true);
    EXPECT_EQ(whole->getXform(), identity);

    std::unique_ptr<Brush> placed(
        Brush::imagePattern(GLTexture(5, true), Vec2(1280, 720), Rect(10, 20, 30, 40), 90.0f, 0.5f));
    EXPECT_EQ(placed->getExtent(), Vec2(30, 40));
    const Affine a = placed->getXform().getAffine();
    EXPECT_NEAR(a.tx, 10.0f, 1e-6f);
    EXPECT_NEAR(a.ty, 20.0f, 1e-6f);
    // Turned by 90 degrees: (1, 0) maps onto (0, 1).
    const Vec2 turned = a.getTransform(Vec2(1, 0));
    // The point comes back with the placement offset added, so 10 and 20 are subtracted to leave
    // the rotation alone: (1, 0) becomes (0, 1).
    EXPECT_NEAR(turned.x - 10.0f, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.y - 20.0f, 1.0f, 1e-5f);
    EXPECT_EQ(placed->getAlpha(), 0.5f);
    EXPECT_TRUE(placed->getImagePattern().flipped);

    // The complex-gradient transform is refused for other kinds.
    Mat4 m(true);
    m.setTranslate(1, 2, 0);
    EXPECT_FALSE(placed->complexGradientTransform(m));
    std::unique_ptr<Brush> sweep(Brush::complexSweepGradient(0, 0));
    EXPECT_TRUE(sweep->complexGradientTransform(m));
    EXPECT_EQ(sweep->getXform(), m);
}

} // namespace
