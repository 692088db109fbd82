// The media track wrapper: media, speed, freeze, crop, mask flag, transition
// and the media's sound, on generated clips, and its neutral answers once
// the track is gone.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "../edit/effects/TransitionTemplate.h"
#include "../edit/tracks/StickerTemplate.h"
#include "TrackKindFixture.h"
#include "host/QZComposite.h"
#include "host/QZEditManager.h"
#include "host/QZMediaTrack.h"
#include "host/QZShape.h"
#include "host/QZTextTrack.h"
#include "support/LogCapture.h"
#include "support/media/TestVideo.h"

namespace Orvane {
namespace Test {
namespace {

// Drives the media track wrapper over clips written for each test and checks what it reports
// against the clip's known length, frame count and sound. A test writes a clip, lets the engine
// make a track from it, wraps that track and then works through the wrapper. Setters are tried
// with good and bad values, and bad ones must leave the earlier state whole. A parameterised
// fixture built on this one repeats the questions once the wrapper no longer reaches a media
// track.
class QZMediaTrackTest : public TrackKindFixture {
protected:
    // A 32 x 32 clip at 10 fps of `frames` frames.
    std::string clip(const std::string& name, int frames = 100, bool withAudio = false) {
        TestVideoParams params;
        params.width = 32;
        params.height = 32;
        params.fps = 10.0;
        params.frames = frames;
        params.codec = "mpeg4";
        params.withAudio = withAudio;
        const std::string path = dir.file(name);
        // A failed write is recorded but does not stop the test, and the path is returned all the
        // same; the track made from it then has no usable clip.
        EXPECT_TRUE(writeTestVideo(path, params));
        return path;
    }

    // The seconds are the track's length and are given apart from the clip, so callers keep them
    // in step: 30 frames at 10 fps go with 3.0.
    std::shared_ptr<QZMediaTrack> mediaTrack(const std::string& path, double seconds = 10.0) {
        return wrap<QZMediaTrack>(engine()->createMediaTrack(
            QZEdit::QZJWResource(QZEdit::QZJWResourceTypeMedia, path), seconds, nullptr));
    }
};

TEST_F(QZMediaTrackTest, SpeedDividesTheDurationAndFreezeHoldsAFrame) {
    std::shared_ptr<QZMediaTrack> track = mediaTrack(clip("ten.mp4"));
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->isStaticImage());
    EXPECT_NEAR(track->resourceDuration(), 10.0, 1e-3);
    EXPECT_DOUBLE_EQ(track->speed(), 1.0);
    EXPECT_DOUBLE_EQ(track->speedCurveRatio(), 1.0);
    EXPECT_FALSE(track->hasFreeze());
    // On a living track -1 means no freeze, as 0 would be a valid time to freeze at. A wrapper
    // without its track answers 0 instead.
    EXPECT_DOUBLE_EQ(track->freezeTime(), -1.0);

    track->setSpeed(2.0);
    EXPECT_DOUBLE_EQ(track->speed(), 2.0);
    EXPECT_FALSE(track->hasSpeedCurve());
    // 10 s of media at twice the speed lasts 10 / 2 = 5 s.
    EXPECT_NEAR(track->duration(), 5.0, 1e-6);
    {
        // The block ends the capture right after the two refused calls, so later log output is not
        // swallowed.
        LogCapture quiet; // the engine warns of the refused speeds
        track->setSpeed(0.0);
        track->setSpeed(std::nan(""));
    }
    EXPECT_DOUBLE_EQ(track->speed(), 2.0);

    // Back to normal speed, so that the freeze time is checked without a speed factor in play.
    track->setSpeed(1.0);
    track->setFreezeTime(1.0);
    EXPECT_TRUE(track->hasFreeze());
    EXPECT_NEAR(track->freezeTime(), 1.0, 1e-6);
    track->cancelFreeze();
    EXPECT_FALSE(track->hasFreeze());
    EXPECT_DOUBLE_EQ(track->freezeTime(), -1.0);
}

TEST_F(QZMediaTrackTest, SpeedCurveRoundTripsAndNoCurveMeansSpeedOne) {
    std::shared_ptr<QZMediaTrack> track = mediaTrack(clip("curve.mp4", 30), 3.0);
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->speedCurvePath().has_value());
    QZBezierPath curve; // twice the speed throughout
    curve.moveToPoint(QZPoint{0, 2});
    curve.addLineToPoint(QZPoint{1, 2});
    track->setSpeedByCurve(curve, 1.0);
    ASSERT_TRUE(track->hasSpeedCurve());
    // The curve is flat at 2, so the speed is about 2 and 3 s of media lasts about 1.5 s. The
    // tolerances are wider than for a plain speed.
    EXPECT_NEAR(track->speed(), 2.0, 0.02);
    EXPECT_NEAR(track->duration(), 1.5, 0.05);
    EXPECT_EQ(track->speedCurvePath(), curve);

    track->setSpeedByCurve(QZBezierPath(), 1.0); // an empty curve changes nothing
    EXPECT_TRUE(track->hasSpeedCurve());
    // Passing no curve drops the one held and goes back to speed 1. The ratio of 0.5 given with it
    // is not kept, as the ratio reads 1.0 below.
    track->setSpeedByCurve(std::nullopt, 0.5);
    EXPECT_FALSE(track->hasSpeedCurve());
    EXPECT_DOUBLE_EQ(track->speed(), 1.0);
    EXPECT_DOUBLE_EQ(track->speedCurveRatio(), 1.0);
    EXPECT_FALSE(track->speedCurvePath().has_value());
    EXPECT_NEAR(track->duration(), 3.0, 1e-6);
}

TEST_F(QZMediaTrackTest, MaskIsACopyOfTheClosedShape) {
    std::shared_ptr<QZMediaTrack> track = mediaTrack(clip("mask.mp4", 10), 1.0);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getMaskShape(), nullptr);
    std::shared_ptr<QZShape> triangle = QZShape::create();
    triangle->moveTo(QZPoint{0, 0});
    triangle->lineTo(QZPoint{20, 0});
    triangle->lineTo(QZPoint{0, 20});
    // The triangle is handed over open, with one move and two lines; setting it as a mask is what
    // closes it.
    track->setMaskShape(triangle);
    track->setInverseMaskShape(true);

    // The caller's shape is closed too; the track's copy does not follow it.
    ASSERT_EQ(triangle->getPaths().size(), 1u);
    EXPECT_EQ(triangle->getPaths()[0].elements().back().type, QZBezierPath::CloseSubpath);
    std::shared_ptr<QZShape> mask = track->getMaskShape();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->getPaths(), triangle->getPaths());
    // Were the mask shared with the caller, its box would now start at 5, 5.
    triangle->translate(QZPoint{5, 5});
    EXPECT_EQ(track->getMaskShape()->getBbox(), QZRect::make(0, 0, 20, 20));

    // Removing the mask leaves the inverse flag as it was, so a mask set later would still be
    // inverted.
    track->setMaskShape(nullptr);
    EXPECT_EQ(track->getMaskShape(), nullptr);
    EXPECT_TRUE(track->isInverseMaskShape());
}

TEST_F(QZMediaTrackTest, NewMediaMustBeAReadableMedium) {
    const std::string first = clip("first.mp4");
    std::shared_ptr<QZMediaTrack> track = mediaTrack(first);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getFilePath(), first);
    // No transition is set at this point, and the answer is the path of the track's own media.
    EXPECT_EQ(track->getTranistionResourcePath(), track->getFilePath());

    const std::string text = dir.file("notes.txt");
    writeFileText(text, "not a medium");
    // A well-formed sticker package: it exists and can be read, but it is not a medium.
    const std::string folder =
        QZEdit::Test::stickerResource(dir, "sticker", QZEdit::Test::solidSticker("#FF0000")).resourcePath();
    {
        LogCapture quiet;
        for (const std::string& refused : {text, dir.file("missing.mp4"), folder, std::string()}) {
            EXPECT_FALSE(track->setResourcePath(refused)) << refused;
        }
    }
    // After four refusals both the path and the length must be those of the first clip.
    EXPECT_EQ(track->getFilePath(), first);
    EXPECT_NEAR(track->duration(), 10.0, 1e-6);

    // A shorter clip shortens the track; a picture is a still image.
    const std::string shorter = clip("short.mp4", 50);
    // 50 frames at 10 fps are 5 s, and the track of 10 s shrinks to match.
    ASSERT_TRUE(track->setResourcePath(shorter));
    EXPECT_EQ(track->getFilePath(), shorter);
    EXPECT_NEAR(track->duration(), 5.0, 1e-6);
    ASSERT_TRUE(track->setResourcePath(dir.file("colour0.png")));
    EXPECT_TRUE(track->isStaticImage());
}

TEST_F(QZMediaTrackTest, CompositeIsTheShownSubComposite) {
    std::shared_ptr<QZComposite> sub = manager->createCompositeWidth(32, 32, 20);
    ASSERT_NE(sub, nullptr);
    std::shared_ptr<QZMediaTrack> showing = manager->createMediaTrackWithComposite(sub);
    ASSERT_NE(showing, nullptr);
    std::shared_ptr<QZComposite> shown = showing->composite();
    ASSERT_NE(shown, nullptr);
    // Compared by value, since composite() may hand out a wrapper other than the one held here.
    EXPECT_TRUE(*shown == *sub);

    std::shared_ptr<QZMediaTrack> video = mediaTrack(clip("video.mp4", 10), 1.0);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->composite(), nullptr);
    manager->deleteComposite(sub->compositeId());
    // The seek brings about a draw after the deletion, and the composite is expected to be gone
    // once that is done.
    ASSERT_TRUE(manager->seek(0.0f));
    EXPECT_EQ(showing->composite(), nullptr);
}

TEST_F(QZMediaTrackTest, CropKeepsWholePixelsAndItsTransform) {
    std::shared_ptr<QZMediaTrack> track = mediaTrack(clip("crop.mp4", 10), 1.0);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(track->cropTransform().isIdentity());
    const QZAffineTransform shift{1, 0, 0, 1, 3, 4};
    // Fractions are cut off and not rounded: 100.9 becomes 100 and 50.2 becomes 50. The transform
    // is kept exactly as given.
    track->cropMediaWithSize(QZSize{100.9, 50.2}, shift);
    EXPECT_EQ(track->getTrackSize(), (QZSize{100, 50}));
    EXPECT_EQ(track->cropTransform(), shift);

    // Sizes with no whole number of pixels change nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const QZSize& size :
         {QZSize{nan, 10}, QZSize{10, std::numeric_limits<double>::infinity()}, QZSize{1e300, 10}}) {
        // The identity is passed on purpose: if a bad size were refused but its transform taken,
        // the shift would be lost. Size and transform are accepted or refused together.
        track->cropMediaWithSize(size, QZAffineTransform::identity());
        EXPECT_EQ(track->getTrackSize(), (QZSize{100, 50}));
        EXPECT_EQ(track->cropTransform(), shift);
    }

    track->setBlendMode(3);
    EXPECT_EQ(track->blendMode(), 3u);
    // No such modes; the largest is -1 once it is an int inside.
    for (unsigned int bad : {99u, std::numeric_limits<unsigned int>::max(), 0x80000000u}) {
        track->setBlendMode(bad);
        EXPECT_EQ(track->blendMode(), 3u) << bad;
    }
    track->setInverseMaskShape(true);
    EXPECT_TRUE(track->isInverseMaskShape());
}

TEST_F(QZMediaTrackTest, TransitionNeedsATransitionPackage) {
    std::shared_ptr<QZMediaTrack> track = mediaTrack(clip("tran.mp4", 20), 2.0);
    ASSERT_NE(track, nullptr);
    // A real package of another kind, so the refusal cannot be put down to a missing file.
    const std::string sticker =
        QZEdit::Test::stickerResource(dir, "sticker", QZEdit::Test::solidSticker("#FF0000")).resourcePath();
    EXPECT_FALSE(track->setTransition(sticker, 0.5));
    EXPECT_FALSE(track->setTransition(dir.file("missing"), 0.5));
    EXPECT_FALSE(track->hasTransition());

    const std::string transition =
        QZEdit::Test::transitionResource(dir, "fade", QZEdit::Test::transitionConfig(32, 32)).resourcePath();
    ASSERT_TRUE(track->setTransition(transition, 0.5));
    EXPECT_TRUE(track->hasTransition());
    EXPECT_DOUBLE_EQ(track->getTransitionDuration(), 0.5);
    // Changes the length of the transition already set, without a new package.
    track->setTransitionDuration(0.75);
    EXPECT_DOUBLE_EQ(track->getTransitionDuration(), 0.75);
    track->removeTransition();
    EXPECT_FALSE(track->hasTransition());
}

TEST_F(QZMediaTrackTest, SoundOperationsReachTheMediasOwnSound) {
    std::shared_ptr<QZMediaTrack> silent = mediaTrack(clip("silent.mp4", 20), 2.0);
    // Same length and picture as the silent clip; the sound track is the one difference, so it
    // accounts for the different answers below.
    std::shared_ptr<QZMediaTrack> loud = mediaTrack(clip("loud.mp4", 20, true), 2.0);
    ASSERT_NE(silent, nullptr);
    ASSERT_NE(loud, nullptr);

    EXPECT_FALSE(silent->hasAudio());
    silent->setVolume(0.5f);
    // With no sound to hold it, the 0.5 just set is dropped and the volume reads 0.
    EXPECT_EQ(silent->volume(), 0.0f);
    EXPECT_FALSE(silent->audioEnabled());

    ASSERT_TRUE(loud->hasAudio());
    loud->setVolume(0.5f);
    loud->setPitch(2.0f);
    loud->setFadeInDuration(0.25);
    loud->setFadeOutDuration(0.5);
    // Switching the sound off leaves the other settings alone: volume, pitch and fades are read
    // back after it.
    loud->setAudioEnable(false);
    EXPECT_FLOAT_EQ(loud->volume(), 0.5f);
    EXPECT_FLOAT_EQ(loud->pitch(), 2.0f);
    EXPECT_NEAR(loud->fadeInDuration(), 0.25, 1e-6);
    EXPECT_NEAR(loud->fadeOutDuration(), 0.5, 1e-6);
    EXPECT_FALSE(loud->audioEnabled());
    EXPECT_FALSE(loud->needParaphonia());
}

// Deleted, stopped, or a wrapper pointed at a track of another kind: the
// neutral answers, and setters touch nothing.
class QZMediaTrackGoneTest : public QZMediaTrackTest, public ::testing::WithParamInterface<int> {};

TEST_P(QZMediaTrackGoneTest, AnswersNeutralValues) {
    const std::string path = clip("gone.mp4", 20, true);
    std::shared_ptr<QZMediaTrack> track = mediaTrack(path, 2.0);
    ASSERT_NE(track, nullptr);
    // Set while the track can still be reached, so that the later answer of no freeze shows the
    // wrapper lost its track, not that there was none to report.
    track->setFreezeTime(0.5);
    if (GetParam() == 2) {
        std::shared_ptr<QZTextTrack> text = wrap<QZTextTrack>(engine()->createTextTrack(1.0, nullptr));
        ASSERT_NE(text, nullptr);
        // The id now names a track that exists but is a text track, so isValid is left out for
        // this case and only the media answers are checked.
        track->setTrackId(text->trackId());
    } else {
        makeGone(*track, GetParam() == 0 ? Gone::Deleted : Gone::Stopped);
        EXPECT_FALSE(track->isValid());
    }
    // Values unlike the neutral answers: speed 3 must read 1 and volume 0.5 must read 0.
    track->setSpeed(3.0);
    track->setVolume(0.5f);
    track->setMaskShape(QZShape::create());
    EXPECT_EQ(track->getMaskShape(), nullptr);
    EXPECT_FALSE(track->speedCurvePath().has_value());
    EXPECT_DOUBLE_EQ(track->speed(), 1.0);
    EXPECT_DOUBLE_EQ(track->speedCurveRatio(), 1.0);
    EXPECT_FALSE(track->hasSpeedCurve());
    // The clip is a video, for which a living track answers false, so true here is the neutral
    // answer.
    EXPECT_TRUE(track->isStaticImage());
    EXPECT_DOUBLE_EQ(track->freezeTime(), 0.0);
    EXPECT_FALSE(track->hasFreeze());
    EXPECT_EQ(track->blendMode(), 0u);
    EXPECT_TRUE(track->cropTransform().isIdentity());
    EXPECT_FALSE(track->getFilePath().has_value());
    EXPECT_EQ(track->resourceDuration(), 0.0);
    // The path is the readable clip the track was made from, so the refusal comes from the lost
    // track and not from the file.
    EXPECT_FALSE(track->setResourcePath(path));
    EXPECT_FALSE(track->setTransition(path, 1.0));
    // The clip was written with sound, so false here again means that the track was not found.
    EXPECT_FALSE(track->hasAudio());
    EXPECT_EQ(track->volume(), 0.0f);
    EXPECT_FALSE(track->isInverseMaskShape());
    EXPECT_EQ(track->getTransitionDuration(), 0.0);
}

// 0 deleted, 1 stopped, 2 another kind.
INSTANTIATE_TEST_SUITE_P(Ways, QZMediaTrackGoneTest, ::testing::Values(0, 1, 2));

} // namespace
} // namespace Test
} // namespace Orvane
