/*
 * Tests how a media track derives its length, sound and picture from what it shows: a still, a
 * video or another composite. The tests place a resource in the edit, change the track through its
 * setters, and compare getters, sampled pixels or written JSON with values worked out by hand.
 * Speed ties the parts together, since a track lasts its content seconds divided by its speed,
 * whether that speed is constant or the average of a curve. Some effects show at once, such as
 * length and sound, while freezes, curves and crops are also checked through a draw. The last
 * tests nest composites and check that a loop of them is refused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "composition/animation/TimeRemapper.h"
#include "edit/audio/QZAudioManagerImpl.h"
#include "edit/tracks/EditPixelFixture.h"
#include "edit/tracks/QZMediaAudio.h"
#include "support/LogCapture.h"
#include "support/media/TestVideo.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::EditPixelFixture;

namespace {

class QZMediaTrackTest : public EditPixelFixture {
protected:
    // A 64 x 48 video at 30 fps of `seconds`, with sound.
    QZJWResource video(const std::string& name, double seconds) {
        Orvane::Test::TestVideoParams params;
        // Adding a half makes the cast round instead of truncate, so a product just under a whole
        // number still gives the right count: 3.0 s gives 90.5, cut to 90 frames.
        params.frames = static_cast<int>(seconds * 30.0 + 0.5);
        params.codec = "mpeg4";
        params.withAudio = true;
        const std::string path = dir.file(name);
        // An EXPECT is needed here because the ASSERT macros return void and cannot be used in a
        // function that returns a value. After a failed write the test goes on with a resource
        // that has no good file.
        EXPECT_TRUE(Orvane::Test::writeTestVideo(path, params));
        return QZJWResource(QZJWResourceTypeMedia, path);
    }

    // A track without sound has a null mediaSound, so that is tested first. A track can also have
    // its sound and hold it disabled, which counts as off as well.
    static bool soundOn(QZMediaTrackImpl* track) {
        return track->mediaSound() != nullptr && track->mediaSound()->audioTrack()->audioTrackInfo().enabled;
    }

    // Samples the centre of each 8 x 8 block of the last drawn frame, so drawAt has to come first.
    // A 64 pixel canvas gives 64 samples, enough to tell two video frames apart without reading
    // the whole picture.
    std::vector<Rgba8> frame() {
        std::vector<Rgba8> pixels;
        for (int y = 4; y < kSize; y += 8) {
            for (int x = 4; x < kSize; x += 8) {
                pixels.push_back(pixel(x, y));
            }
        }
        return pixels;
    }

    // The x axis runs from 0 to 1 over the curve and y is the speed. With both ends equal the
    // average is the speed itself, which keeps the expected lengths simple.
    static QZJWSegmentPath flatCurve(float speed) {
        QZJWSegmentPath curve;
        curve.moveTo(0, speed);
        curve.lineTo(1, speed);
        return curve;
    }
};

} // namespace

TEST_F(QZMediaTrackTest, DefaultLengthsFollowTheMediaAndTheSpeed) {
    // A duration of 0.0 asks for the default length. A texture has no length of its own and gets 3
    // s; the video below gets its own 10 s.
    auto* texture = dynamic_cast<QZMediaTrackImpl*>(
        edit->createMediaTrack(QZJWResource(0u, 16, 16, false), 0.0, nullptr));
    ASSERT_NE(texture, nullptr);
    EXPECT_NEAR(texture->trackDuration(), 3.0, 1e-9);
    EXPECT_TRUE(texture->isStaticImage());
    EXPECT_EQ(texture->trackSourceDuration(), 0.0);
    EXPECT_EQ(texture->mediaAudio(), nullptr);

    const QZJWResource clip = video("ten.mp4", 10.0);
    QZMediaTrackImpl* track = place(clip, 0.0);
    ASSERT_NE(track, nullptr);
    EXPECT_NEAR(track->trackDuration(), 10.0, 0.05);
    EXPECT_FALSE(track->isStaticImage());
    ASSERT_NE(track->mediaAudio(), nullptr);
    track->moveToTime(1.0);
    // 10 s of video at speed 2 plays in 5 s. The track keeps its place at 1.0 s, and its audio
    // track has to take the same speed or sound and picture would drift apart.
    track->setSpeed(2.0);
    EXPECT_NEAR(track->trackDuration(), 5.0, 0.05);
    EXPECT_NEAR(track->trackDisplayTime(), 1.0, 1e-9);
    EXPECT_NEAR(track->mediaSound()->audioTrack()->speed(), 2.0f, 1e-6);
    // The default length is worked out at the speed the track already has: 10 / 2 = 5 s, not 10 s.
    EXPECT_TRUE(track->setResource(clip, 0.0, nullptr));
    EXPECT_NEAR(track->trackDuration(), 5.0, 0.05);

    // A shorter video shortens the track; a longer one leaves it.
    EXPECT_TRUE(track->replaceMediaResource(video("four.mp4", 4.0), nullptr));
    // The new video fills 4 / 2 = 2 s, less than the 5 s the track had. Going back to the 10 s
    // clip could fill 5 s again, but the length stays at 2 s.
    EXPECT_NEAR(track->trackDuration(), 2.0, 0.05);
    EXPECT_TRUE(track->replaceMediaResource(clip, nullptr));
    EXPECT_NEAR(track->trackDuration(), 2.0, 0.05);
}

TEST_F(QZMediaTrackTest, RefusedResourcesChangeNothing) {
    QZMediaTrackImpl* track = place(solid("red.png", 8, 8, Rgba8(255, 0, 0, 255)), 2.0);
    ASSERT_NE(track, nullptr);
    const std::string path = track->resource().resourcePath();
    const std::string sound = dir.file("tone.m4a");
    ASSERT_TRUE(Orvane::Test::writeTestAudio(sound, 1.0));
    const struct {
        const char* what;
        QZJWResource resource;
        QZJW_ERROR_CODE code;
    } cases[] = {
        {"empty", QZJWResource(), QZJW_ERROR_INVALID_RESOURCE},
        {"missing file", QZJWResource(QZJWResourceTypeMedia, dir.file("missing.png")),
         QZJW_ERROR_INVALID_RESOURCE},
        {"audio", QZJWResource(QZJWResourceTypeAudio, sound), QZJW_ERROR_WRONG_RESOURCE_TYPE},
    };
    // Each refusal is tried on a live track and on creation. The track must keep its path and its
    // 2 s, although 1.0 s was asked for. The error is reset between the calls so that the code
    // left by the first cannot pass for the second.
    for (const auto& c : cases) {
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_FALSE(track->setResource(c.resource, 1.0, &error)) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
        EXPECT_EQ(track->resource().resourcePath(), path) << c.what;
        EXPECT_NEAR(track->trackDuration(), 2.0, 1e-9) << c.what;
        error = QZJW_ERROR_NONE;
        EXPECT_EQ(edit->createMediaTrack(c.resource, 1.0, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
    }
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    // A sticker resource whose folder does not exist is invalid, while a good media resource is of
    // the wrong type. The two codes tell a bad path from a bad kind.
    EXPECT_EQ(edit->createStickerTrack(QZJWResource(QZJWResourceTypeSticker, dir.file("s")), 1.0, &error),
              nullptr);
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    EXPECT_EQ(edit->createStickerTrack(track->resource(), 1.0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);

    // NaN is in the list because it compares false with everything, so a plain test for speed <= 0
    // would let it through.
    for (double bad : {0.0, -1.0, static_cast<double>(NAN)}) {
        track->setSpeed(bad);
        EXPECT_DOUBLE_EQ(track->speed(), 1.0) << bad;
    }
    // An empty curve, a negative freeze time and a crop a billion pixels wide are each dropped
    // without an error code, so the has-queries are what shows the refusal.
    track->setSpeedByCurve(QZJWSegmentPath(), 1.0);
    EXPECT_FALSE(track->hasSpeedCurve());
    track->setFreezeTime(-1.0);
    EXPECT_FALSE(track->hasFreeze());
    track->setCropData(1000000000, 32, QZJWAffine());
    EXPECT_FALSE(track->hasCrop());
}

TEST_F(QZMediaTrackTest, SpeedCurvesSetTheAverageSpeed) {
    const QZJWResource clip = video("three.mp4", 3.0);
    const struct {
        double ratio;
        double length;
        // The ratio blends the curve's speed 2 with normal speed 1. At 0.5 the average is 1.5 and
        // 3 s of video lasts 3 / 1.5 = 2 s; at 1.0 it lasts 3 / 2 = 1.5 s; at 0.0 the length stays
        // 3 s.
        double speed;
    } cases[] = {{0.5, 2.0, 1.5}, {1.0, 1.5, 2.0}, {0.0, 3.0, 1.0}};
    for (const auto& c : cases) {
        QZMediaTrackImpl* track = place(clip, 3.0);
        ASSERT_NE(track, nullptr);
        track->setSpeedByCurve(flatCurve(2.0f), c.ratio);
        // This holds for ratio 0.0 too: the curve is kept even when it has no effect on the speed.
        EXPECT_TRUE(track->hasSpeedCurve());
        EXPECT_NEAR(track->trackDuration(), c.length, 1.0 / 30.0) << c.ratio;
        EXPECT_NEAR(track->speed(), c.speed, 0.02) << c.ratio;
        EXPECT_DOUBLE_EQ(track->speedCurveRatio(), c.ratio);
        drawAt(0.3);
        // A constant speed drops the curve and puts the ratio back to 1.0. The length returns to 3
        // s within 1e-6, so the round trip through the curve loses nothing to frame rounding.
        track->setSpeed(1.0);
        EXPECT_FALSE(track->hasSpeedCurve());
        EXPECT_DOUBLE_EQ(track->speedCurveRatio(), 1.0);
        EXPECT_NEAR(track->trackDuration(), 3.0, 1e-6);
    }
    // A curve standing still averages below the slowest constant speed:
    // refused, the track keeping its speed and length.
    QZMediaTrackImpl* stopped = place(clip, 3.0);
    stopped->setSpeedByCurve(flatCurve(0.0f), 1.0);
    EXPECT_FALSE(stopped->hasSpeedCurve());
    EXPECT_DOUBLE_EQ(stopped->speed(), 1.0);
    EXPECT_NEAR(stopped->trackDuration(), 3.0, 1e-6);
}

TEST_F(QZMediaTrackTest, AFreezeHoldsOneFrameAndSilencesTheTrack) {
    QZMediaTrackImpl* track = place(video("three.mp4", 3.0), 3.0);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(soundOn(track));
    track->setSpeed(2.0);
    // Freeze times count in track seconds. At speed 2 the 3 s video makes a 1.5 s track, so 10.0
    // is cut to 1.5, the end of the track.
    track->setFreezeTime(10.0);
    EXPECT_TRUE(track->hasFreeze());
    EXPECT_DOUBLE_EQ(track->freezeTime(), 1.5);
    EXPECT_FALSE(soundOn(track));
    drawAt(0.0);
    const std::vector<Rgba8> first = frame();
    drawAt(0.5);
    EXPECT_EQ(frame(), first);
    drawAt(1.2);
    EXPECT_EQ(frame(), first);
    track->cancelFreeze();
    // A freeze time of -1.0 means no freeze. The sound comes back with the cancel itself, before
    // the next draw.
    EXPECT_EQ(track->freezeTime(), -1.0);
    EXPECT_TRUE(soundOn(track));
    drawAt(0.0);
    // Time 0.0 now shows the start of the video again, which has to differ from the held picture
    // taken at its end.
    EXPECT_NE(frame(), first);
}

TEST_F(QZMediaTrackTest, CancellingAFreezeBringsTheCurveBack) {
    QZMediaTrackImpl* track = place(video("three.mp4", 3.0), 3.0);
    track->setSpeedByCurve(flatCurve(2.0f), 1.0);
    drawAt(0.2);
    // The remapper is read after a draw at each stage, and checked for null before its type is
    // asked for.
    ASSERT_NE(track->getTimeRemapper(), nullptr);
    EXPECT_EQ(track->getTimeRemapper()->getRemapType(), Orvane::Core::TimeRemapper::RemapTypeSpeedCurve);
    track->setFreezeTime(0.5);
    drawAt(0.3);
    EXPECT_EQ(track->getTimeRemapper()->getRemapType(), Orvane::Core::TimeRemapper::RemapTypeFreeze);
    // The second frozen draw makes sure the saved curve does not take the remapper back while the
    // freeze is still on.
    drawAt(0.4);
    EXPECT_EQ(track->getTimeRemapper()->getRemapType(), Orvane::Core::TimeRemapper::RemapTypeFreeze);
    track->cancelFreeze();
    drawAt(0.5);
    ASSERT_NE(track->getTimeRemapper(), nullptr);
    EXPECT_EQ(track->getTimeRemapper()->getRemapType(), Orvane::Core::TimeRemapper::RemapTypeSpeedCurve);
}

TEST_F(QZMediaTrackTest, SoundNeedsAGroupAndEnable) {
    QZMediaTrackImpl* track = place(video("one.mp4", 1.0), 1.0);
    ASSERT_NE(track, nullptr);
    EXPECT_TRUE(soundOn(track));
    // Removing the track from its group does not destroy it: the same pointer is queried next and
    // then added back.
    edit->groupAtIndex(0)->removeTrack(track->trackId());
    EXPECT_FALSE(soundOn(track));
    edit->groupAtIndex(0)->addTrack(track, 0.0);
    EXPECT_TRUE(soundOn(track));
    track->setEnable(false);
    EXPECT_FALSE(soundOn(track));
    // A still has no audio object at all, unlike the muted video above, whose sound exists but is
    // disabled.
    EXPECT_EQ(place(solid("still.png", 8, 8, Rgba8(1, 2, 3, 255)), 1.0)->mediaAudio(), nullptr);
}

TEST_F(QZMediaTrackTest, CropOfTheWholeMediaIsNoCrop) {
    QZMediaTrackImpl* track = place(solid("red.png", 64, 64, Rgba8(255, 0, 0, 255)), 2.0);
    track->setCropData(64, 64, QZJWAffine());
    EXPECT_TRUE(track->hasCrop());
    drawAt(0.0);
    // The crop covers the full 64 x 64 picture, so the layer goes on using the media source
    // directly, although hasCrop stays true.
    EXPECT_EQ(track->layerOriginSource(), track->layerMediaSource());
    EXPECT_EQ(track->trackWidth(), 64);
    // Tells whether the track's JSON has a "crop" member in its "media" object. That is a separate
    // question from hasCrop, which is true for a crop of the whole media that is not written.
    auto written = [track]() {
        rapidjson::StringBuffer buffer;
        QZJsonWriter writer(buffer);
        track->toJson(writer);
        rapidjson::Document document;
        document.Parse(buffer.GetString());
        return document["media"].HasMember("crop");
    };
    EXPECT_FALSE(written());
    // A real crop is kept in the document before it was ever drawn.
    track->setCropData(32, 32, QZJWAffine());
    EXPECT_TRUE(written());
    // A width of 0 or -1 clears the 32 x 32 crop set just before rather than leaving it in place,
    // so the track is 64 wide again and writes no crop.
    for (int bad : {0, -1}) {
        track->setCropData(bad, 32, QZJWAffine());
        drawAt(0.0);
        EXPECT_EQ(track->trackWidth(), 64) << bad;
        EXPECT_FALSE(written()) << bad;
    }
}

TEST_F(QZMediaTrackTest, NestedSoundFollowsTheShowingTrack) {
    QZJWComposite* inner = edit->createComposite(300, nullptr);
    auto* nested = static_cast<QZCompositeImpl*>(inner);
    QZMediaTrackImpl* shown = place(QZJWResource(inner), 4.0);
    ASSERT_NE(shown, nullptr);
    shown->moveToTime(2.0);
    shown->setSpeed(2.0);
    // The size is asserted first because front() on an empty vector is undefined. The 4 s track at
    // speed 2 lasts 2 s, so from its place at 2.0 it ends at 4.0.
    ASSERT_EQ(nested->audioShowings().size(), 1u);
    EXPECT_NEAR(nested->audioShowings().front().offset, 2.0, 1e-6);
    EXPECT_NEAR(nested->audioShowings().front().start, 2.0, 1e-6);
    EXPECT_NEAR(nested->audioShowings().front().end, 4.0, 1e-6);
    EXPECT_FLOAT_EQ(nested->audioShowings().front().speed, 2.0f);
    // Out of its group or disabled, the track shows it nowhere.
    edit->groupAtIndex(0)->removeTrack(shown->trackId());
    EXPECT_TRUE(nested->audioShowings().empty());
    edit->groupAtIndex(0)->addTrack(shown, 2.0);
    EXPECT_EQ(nested->audioShowings().size(), 1u);
    shown->setEnable(false);
    EXPECT_TRUE(nested->audioShowings().empty());
    // A deleted composite leaves its track showing nothing.
    edit->deleteComposite(inner->uuid());
    // From here on inner and nested must not be used, as their composite has been deleted.
    // Enabling the track again after two draws must not bring back a pointer to it.
    drawAt(2.5);
    drawAt(2.6);
    shown->setEnable(true);
    EXPECT_EQ(shown->nestedComposite(), nullptr);
}

TEST_F(QZMediaTrackTest, ACompositeIsNeverShownInsideItself) {
    Orvane::Test::LogCapture log;
    // The base shows a, which shows b, which shows c, which shows red.
    QZJWComposite* a = edit->createComposite(300, nullptr);
    QZJWComposite* b = edit->createComposite(300, nullptr);
    QZJWComposite* c = edit->createComposite(300, nullptr);
    ASSERT_NE(place(solid("red.png", 64, 64, Rgba8(255, 0, 0, 255)), 10.0, 0, c), nullptr);
    ASSERT_NE(place(QZJWResource(c), 10.0, 0, b), nullptr);
    QZMediaTrackImpl* aShowsB = place(QZJWResource(b), 10.0, 0, a);
    ASSERT_NE(aShowsB, nullptr);
    ASSERT_NE(place(QZJWResource(a), 10.0), nullptr);
    struct Loop {
        QZJWComposite* host;
        QZJWComposite* shown;
    };
    // Covers a composite showing itself, then loops closed over one and two levels: b cannot show
    // a because a shows b, and c cannot show a because a reaches c through b. The track count
    // shows that a refused track is not left in its host.
    for (const Loop& loop : {Loop{a, a}, Loop{c, c}, Loop{b, a}, Loop{c, a}, Loop{c, b}}) {
        const size_t before = loop.host->tracks().size();
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_EQ(loop.host->createMediaTrack(QZJWResource(loop.shown), 10.0, &error), nullptr)
            << loop.host->uuid() << " showing " << loop.shown->uuid();
        EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
        EXPECT_EQ(loop.host->tracks().size(), before);
    }
    // A copy of a's track into c would show a's picture inside c as well.
    EXPECT_EQ(c->cloneTrack(aShowsB), nullptr);
    // The one track is still the red picture, so the refused clone added nothing.
    EXPECT_EQ(c->tracks().size(), 1u);
    // Beside each other, not inside, a composite may be shown many times.
    ASSERT_NE(place(QZJWResource(c), 10.0, 1, a), nullptr);
    // Cloning into a itself closes no loop, since a already shows b. The same call on c was
    // refused, so the check looks at the receiving composite.
    ASSERT_NE(a->cloneTrack(aShowsB), nullptr);
    drawAt(1.0);
    drawAt(1.1);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(255, 0, 0, 255), 2)) << pixel(32, 32);
    EXPECT_NE(log.stop().find("which shows it; refused"), std::string::npos);
}
