/*
 * Places small images on an edit, draws one moment of it and reads single pixels back, so that a
 * track's opacity, flip, position keys, crop, mask and stacking are judged by what reaches the
 * output. A test changes its track through the setters, calls drawAt() with a time in seconds and
 * then compares pixel() with the colour worked out by hand. A change needs a new drawAt() before
 * the pixels are read. Tests that walk a table call SetUp() again so that each case begins with an
 * edit of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "edit/tracks/EditPixelFixture.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::EditPixelFixture;

namespace {

const Rgba8 kMediaRed(255, 0, 0, 255);
const Rgba8 kMediaBlue(0, 0, 255, 255);
const Rgba8 kBlack(0, 0, 0, 255);
// Slack for near(): blending and sampling round to 8 bits, so a worked-out value such as 153 may
// come back a step or two away.
constexpr int kTolerance = 2;

class QZMediaTrackDrawTest : public EditPixelFixture {};

} // namespace

TEST_F(QZMediaTrackDrawTest, KeyedOpacityMixesWithTheGround) {
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, kMediaRed), 2.0);
    ASSERT_NE(red, nullptr);
    // A placed track starts centred on the 64 x 64 output, so its position is 32, the place of its
    // middle and not of its left edge.
    EXPECT_FLOAT_EQ(red->trackPosition().x, 32.0f);
    // Key times are in milliseconds while drawAt() takes seconds: 0.5 falls halfway between the
    // keys at 0 and 1000.
    ASSERT_TRUE(red->addKeyframeData(QZJWKeyframeTypeOpacity, 0, QZJWVariant(0.2f),
                                     QZJWProgressInterpolatorTypeLinear));
    ASSERT_TRUE(red->addKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(1.0f),
                                     QZJWProgressInterpolatorTypeLinear));
    drawAt(0.5);
    // 0.2 + (1.0 - 0.2) * 0.5 = 0.6 of red over black.
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(153, 0, 0, 255), kTolerance)) << pixel(32, 32);
    // Past the last key its value holds, so at 1.5 s the red is at full strength.
    drawAt(1.5);
    EXPECT_TRUE(pixel(5, 60).near(kMediaRed, kTolerance)) << pixel(5, 60);
}

TEST_F(QZMediaTrackDrawTest, FlipShowsTheMirroredPicture) {
    auto halves = [](int x, int) { return x < 32 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255); };
    QZMediaTrackImpl* track = place(image("halves.png", 64, 64, halves), 2.0);
    ASSERT_NE(track, nullptr);
    drawAt(0.0);
    EXPECT_TRUE(pixel(8, 10).near(kMediaRed, kTolerance)) << pixel(8, 10);
    EXPECT_TRUE(pixel(56, 50).near(kMediaBlue, kTolerance)) << pixel(56, 50);
    // The picture is mirrored about the track's own middle: output column 8 now shows source
    // column 55, which lies in the blue half.
    track->setTrackHorizontalFlip(true);
    drawAt(0.0);
    EXPECT_TRUE(pixel(8, 10).near(kMediaBlue, kTolerance)) << pixel(8, 10);
    EXPECT_TRUE(pixel(56, 50).near(kMediaRed, kTolerance)) << pixel(56, 50);
}

TEST_F(QZMediaTrackDrawTest, PositionKeysFollowTheirEasing) {
    // A 16 x 16 square keyed from x 16 to 48: at 500 ms a quadratic ease-in
    // has gone a quarter of the way (centre 24, covering 16..32), a linear
    // key half of it (centre 32, covering 24..40).
    const struct {
        QZJWProgressInterpolatorType easing;
        int left;
    } cases[] = {{static_cast<QZJWProgressInterpolatorType>(2), 16},
                 {QZJWProgressInterpolatorTypeLinear, 24}};
    for (const auto& c : cases) {
        SetUp();
        QZMediaTrackImpl* square = place(solid("white.png", 16, 16, Rgba8(255, 255, 255, 255)), 2.0);
        ASSERT_NE(square, nullptr);
        // Both keys carry the easing, so the check does not hang on which end of the span supplies
        // it.
        ASSERT_TRUE(
            square->addKeyframeData(QZJWKeyframeTypePosition, 0, QZJWVariant(QZJWVec2{16, 32}), c.easing));
        ASSERT_TRUE(
            square->addKeyframeData(QZJWKeyframeTypePosition, 1000, QZJWVariant(QZJWVec2{48, 32}), c.easing));
        drawAt(0.5);
        // The four probes straddle both edges of the square: with left at 16 they read columns 14
        // and 33 as black, 17 and 30 as white, which pins the place to within a few pixels.
        EXPECT_TRUE(pixel(c.left - 2, 32).near(kBlack, kTolerance)) << c.left;
        EXPECT_TRUE(pixel(c.left + 1, 32).near(Rgba8(255, 255, 255, 255), kTolerance)) << c.left;
        EXPECT_TRUE(pixel(c.left + 14, 32).near(Rgba8(255, 255, 255, 255), kTolerance)) << c.left;
        EXPECT_TRUE(pixel(c.left + 17, 32).near(kBlack, kTolerance)) << c.left;
    }
}

TEST_F(QZMediaTrackDrawTest, GroupsStackInTheirOrder) {
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, kMediaRed), 2.0, 0);
    QZMediaTrackImpl* blue = place(solid("blue.png", 32, 32, kMediaBlue), 2.0, 1);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    blue->setTrackPosition(16, 16);
    drawAt(0.2);
    EXPECT_TRUE(pixel(8, 8).near(kMediaBlue, kTolerance)) << pixel(8, 8);
    EXPECT_TRUE(pixel(48, 48).near(kMediaRed, kTolerance)) << pixel(48, 48);
    // The group with the higher index is drawn on top. Moved to index 0, the blue group lies under
    // the red one, which fills the output and hides it.
    edit->moveGroupTo(edit->groupAtIndex(1)->uuid(), 0);
    drawAt(0.2);
    EXPECT_TRUE(pixel(8, 8).near(kMediaRed, kTolerance)) << pixel(8, 8);
    EXPECT_TRUE(pixel(48, 48).near(kMediaRed, kTolerance)) << pixel(48, 48);
}

// A load takes each image's size from the probe made while reading the
// document: the reloaded edit shows the same pictures at the same sizes.
TEST_F(QZMediaTrackDrawTest, ReloadedImagesDrawAsBefore) {
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, kMediaRed), 2.0, 0);
    QZMediaTrackImpl* blue = place(solid("blue.png", 32, 16, kMediaBlue), 2.0, 1);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    blue->setTrackPosition(16, 16);
    const std::string blueId = blue->trackId();
    // The size stays as it was; the call is made for the reload. The id was copied first, since
    // the tracks are read anew and the old pointers must not be used after it.
    ASSERT_TRUE(edit->resetEditSize(kSize, kSize, true));
    auto* loaded = dynamic_cast<QZMediaTrackImpl*>(edit->track(blueId));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->trackWidth(), 32);
    EXPECT_EQ(loaded->trackHeight(), 16);
    drawAt(0.2);
    // Blue is 32 x 16 around (16, 16), so it covers rows 8 to 23: row 4 is red, and a width
    // swapped with the height would turn it blue.
    EXPECT_TRUE(pixel(16, 16).near(kMediaBlue, kTolerance)) << pixel(16, 16);
    EXPECT_TRUE(pixel(16, 4).near(kMediaRed, kTolerance)) << pixel(16, 4);
    EXPECT_TRUE(pixel(48, 48).near(kMediaRed, kTolerance)) << pixel(48, 48);
}

TEST_F(QZMediaTrackDrawTest, CropShowsThePlacedPartAtTheCropSize) {
    // Quarters: red top left, green top right, blue bottom left, white
    // bottom right.
    auto quarters = [](int x, int y) {
        if (y < 32) {
            return x < 32 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 255, 0, 255);
        }
        return x < 32 ? Rgba8(0, 0, 255, 255) : Rgba8(255, 255, 255, 255);
    };
    const QZJWResource picture = image("quarters.png", 64, 64, quarters);
    const struct {
        float tx, ty;
        Rgba8 shown;
    } cases[] = {{-32, 0, Rgba8(0, 255, 0, 255)},
                 {0, -32, Rgba8(0, 0, 255, 255)},
                 {-32, -32, Rgba8(255, 255, 255, 255)}};
    for (const auto& c : cases) {
        SetUp();
        QZMediaTrackImpl* track = place(picture, 2.0);
        ASSERT_NE(track, nullptr);
        QZJWAffine shift;
        // The shift moves the picture under a fixed window: with tx at -32, source columns 32 to
        // 63 land on 0 to 31 of the crop, which leaves the top right quarter, green.
        shift.tx = c.tx;
        shift.ty = c.ty;
        track->setCropData(32, 32, shift);
        drawAt(0.0);
        EXPECT_EQ(track->trackWidth(), 32);
        EXPECT_EQ(track->trackHeight(), 32);
        // The 32 x 32 crop sits centred at (32, 32).
        EXPECT_TRUE(pixel(20, 20).near(c.shown, kTolerance)) << c.tx << "," << c.ty << " " << pixel(20, 20);
        EXPECT_TRUE(pixel(44, 44).near(c.shown, kTolerance)) << pixel(44, 44);
        // (8, 8) lies outside the crop's 16 to 47 but inside the uncropped media, so black here
        // shows that the rest was cut away.
        EXPECT_TRUE(pixel(8, 8).near(kBlack, kTolerance)) << pixel(8, 8);
    }
}

// The crop's picture and every stage after it are as large as the crop, so
// a crop is held to the declared-size budget of the edit's output (at least
// 4096 x 4096); past it the crop is refused and the track shows its media.
TEST_F(QZMediaTrackDrawTest, CropPastTheBudgetIsRefusedAndTheMediaStays) {
    auto halves = [](int x, int) { return x < 32 ? Rgba8(255, 0, 0, 255) : Rgba8(0, 0, 255, 255); };
    const QZJWResource picture = image("halves.png", 64, 64, halves);
    // 4096 x 4096 is exactly 16777216 pixels and is kept, so the limit itself is allowed; one more
    // column adds 4096 pixels and is refused. The logged text is looked for only when the crop is
    // refused.
    const struct {
        int width, height;
        bool kept;
        const char* logged;
    } cases[] = {
        {4096, 4096, true, ""},
        {4097, 4096, false,
         "crop 4097x4096 refused, 16781312 pixels is past the budget of 16777216 for a 64x64 output"},
        {16384, 16384, false, "crop 16384x16384 refused, 268435456 pixels is past the budget of 16777216"},
    };
    for (const auto& c : cases) {
        SetUp();
        QZMediaTrackImpl* track = place(picture, 2.0);
        ASSERT_NE(track, nullptr);
        Orvane::Test::LogCapture log;
        track->setCropData(c.width, c.height, QZJWAffine());
        const std::string logged = log.stop();
        EXPECT_EQ(track->hasCrop(), c.kept) << c.width;
        if (c.kept) {
            EXPECT_EQ(logged.find("refused"), std::string::npos) << logged;
            continue; // drawing a crop this large proves nothing more
        }
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        EXPECT_EQ(track->trackWidth(), 64);
        drawAt(0.0);
        EXPECT_TRUE(pixel(8, 30).near(kMediaRed, kTolerance)) << pixel(8, 30);
        EXPECT_TRUE(pixel(56, 30).near(kMediaBlue, kTolerance)) << pixel(56, 30);
    }
    // A crop set on a large edit is dropped once the edit shrinks below it.
    // Resizing the edit reads its tracks anew: the one track is fetched again.
    auto onlyTrack = [this]() -> QZMediaTrackImpl* {
        const auto tracks = edit->tracks();
        return tracks.size() == 1 ? dynamic_cast<QZMediaTrackImpl*>(tracks.begin()->second) : nullptr;
    };
    SetUp();
    ASSERT_NE(place(picture, 2.0), nullptr);
    ASSERT_TRUE(edit->resetEditSize(1100, 1100, true));
    QZMediaTrackImpl* track = onlyTrack();
    ASSERT_NE(track, nullptr);
    // 4400 x 4400 is 19360000 pixels, more than the 16777216 a small output allows, so it is kept
    // only because the 1100 x 1100 output has a larger budget.
    track->setCropData(4400, 4400, QZJWAffine());
    ASSERT_TRUE(track->hasCrop());
    Orvane::Test::LogCapture log;
    ASSERT_TRUE(edit->resetEditSize(kSize, kSize, true));
    // The capture is still open during the draw, so the refusal is found whether the resize or the
    // frame logs it.
    drawAt(0.0);
    EXPECT_NE(log.stop().find("crop 4400x4400 refused"), std::string::npos);
    track = onlyTrack();
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->hasCrop());
    EXPECT_EQ(track->trackWidth(), 64);
}

// A texture's size is declared by whoever hands it over (a placeholder for
// media that cannot be opened has only the recorded size), and the track's
// stages are made at that size: past the budget of the edit's output the
// texture is refused and the track keeps the media it shows.
TEST_F(QZMediaTrackDrawTest, TexturePastTheBudgetIsRefusedAndTheMediaStays) {
    const struct {
        int width, height;
        bool taken;
    } cases[] = {{4096, 4096, true}, {4097, 4096, false}, {16384, 16384, false}};
    for (const auto& c : cases) {
        SetUp();
        QZMediaTrackImpl* track = place(solid("red.png", 64, 64, kMediaRed), 2.0);
        ASSERT_NE(track, nullptr);
        Orvane::Test::LogCapture log;
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        // No GL texture is made here: the handle is 0 and the declared size is what is under test.
        // For the same reason a taken texture is not drawn.
        const bool taken = track->setResource(QZJWResource(0, c.width, c.height, false), 2.0, &error);
        const std::string logged = log.stop();
        EXPECT_EQ(taken, c.taken) << c.width;
        if (c.taken) {
            EXPECT_EQ(logged.find("refused"), std::string::npos) << logged;
            continue;
        }
        EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
        const std::string line = "texture " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " refused, " + std::to_string(int64_t{c.width} * c.height) +
                                 " pixels is past the budget of 16777216 for a 64x64 output";
        EXPECT_NE(logged.find(line), std::string::npos) << logged;
        EXPECT_EQ(track->trackWidth(), 64);
        drawAt(0.0);
        EXPECT_TRUE(pixel(32, 32).near(kMediaRed, kTolerance)) << pixel(32, 32);
    }
}

TEST_F(QZMediaTrackDrawTest, MaskKeepsItsShapeOrTheRest) {
    QZMediaTrackImpl* red = place(solid("red.png", 64, 64, kMediaRed), 2.0);
    ASSERT_NE(red, nullptr);
    QZJWShape left;
    left.rect(0, 0, 32, 64);
    red->setMaskShape(left);
    drawAt(0.0);
    EXPECT_TRUE(pixel(10, 30).near(kMediaRed, kTolerance)) << pixel(10, 30);
    EXPECT_TRUE(pixel(54, 30).near(kBlack, kTolerance)) << pixel(54, 30);
    // Inverse keeps the shape and swaps the sides: what lay inside columns 0 to 31 is now cut and
    // the rest shown.
    red->setMaskShapeInverse(true);
    drawAt(0.0);
    EXPECT_TRUE(pixel(10, 30).near(kBlack, kTolerance)) << pixel(10, 30);
    EXPECT_TRUE(pixel(54, 30).near(kMediaRed, kTolerance)) << pixel(54, 30);
    // The inverse flag was not turned off, yet without a shape the whole picture must show.
    red->removeMaskShape();
    drawAt(0.0);
    EXPECT_TRUE(pixel(10, 30).near(kMediaRed, kTolerance)) << pixel(10, 30);
    EXPECT_TRUE(pixel(54, 30).near(kMediaRed, kTolerance)) << pixel(54, 30);
}

TEST_F(QZMediaTrackDrawTest, SubCompositeShowsThroughATrack) {
    QZJWComposite* inner = edit->createComposite(32, 32, 300, nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(place(solid("green.png", 32, 32, Rgba8(0, 255, 0, 255)), 5.0, 0, inner), nullptr);
    QZMediaTrackImpl* shown = place(QZJWResource(inner), 0.0);
    ASSERT_NE(shown, nullptr);
    // A duration of 0.0 takes the composite's own length, 300 frames at 30 per second, which is 10
    // s; the 5 s picture inside it does not shorten it.
    EXPECT_NEAR(shown->trackDuration(), 10.0, 1e-6);
    // A composite counts as moving content even when it holds a single still image, and it offers
    // no media audio.
    EXPECT_FALSE(shown->isStaticImage());
    EXPECT_EQ(shown->mediaAudio(), nullptr);
    shown->setTrackPosition(16, 16);
    drawAt(1.0);
    EXPECT_TRUE(pixel(8, 8).near(Rgba8(0, 255, 0, 255), kTolerance)) << pixel(8, 8);
    EXPECT_TRUE(pixel(30, 30).near(Rgba8(0, 255, 0, 255), kTolerance)) << pixel(30, 30);
    EXPECT_TRUE(pixel(48, 48).near(kBlack, kTolerance)) << pixel(48, 48);
}
