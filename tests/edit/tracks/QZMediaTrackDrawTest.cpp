#include <gtest/gtest.h>

#include "edit/tracks/EditPixelFixture.h"

using namespace QZEdit;
using QZEdit::Test::EditPixelFixture;
using Orvane::Test::Rgba8;

namespace {

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlue(0, 0, 255, 255);
const Rgba8 kBlack(0, 0, 0, 255);
constexpr int kTolerance = 2;

class QZMediaTrackDrawTest : public EditPixelFixture {};

} // namespace

TEST_F(QZMediaTrackDrawTest, KeyedOpacityMixesWithTheGround) {
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, kRed), 2.0);
    ASSERT_NE(red, nullptr);
    EXPECT_FLOAT_EQ(red->trackPosition().x, 32.0f);
    ASSERT_TRUE(red->addKeyframeData(QZJWKeyframeTypeOpacity, 0, QZJWVariant(0.2f), QZJWProgressInterpolatorTypeLinear));
    ASSERT_TRUE(red->addKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(1.0f), QZJWProgressInterpolatorTypeLinear));
    drawAt(0.5);
    // 0.2 + (1.0 - 0.2) * 0.5 = 0.6 of red over black.
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(153, 0, 0, 255), kTolerance)) << pixel(32, 32);
    drawAt(1.5);
    EXPECT_TRUE(pixel(5, 60).near(kRed, kTolerance)) << pixel(5, 60);
}

TEST_F(QZMediaTrackDrawTest, FlipShowsTheMirroredPicture) {
    auto halves = [](int x, int) { return x < 32 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255); };
    QZMediaTrackImpl* track = place(image("halves.png", 64, 64, halves), 2.0);
    ASSERT_NE(track, nullptr);
    drawAt(0.0);
    EXPECT_TRUE(pixel(8, 10).near(kRed, kTolerance)) << pixel(8, 10);
    EXPECT_TRUE(pixel(56, 50).near(kBlue, kTolerance)) << pixel(56, 50);
    track->setTrackHorizontalFlip(true);
    drawAt(0.0);
    EXPECT_TRUE(pixel(8, 10).near(kBlue, kTolerance)) << pixel(8, 10);
    EXPECT_TRUE(pixel(56, 50).near(kRed, kTolerance)) << pixel(56, 50);
}
