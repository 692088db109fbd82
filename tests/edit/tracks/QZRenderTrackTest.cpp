/*
 * Tests what a track has whatever it shows: transform, timing, hit testing, effects, keyframes and
 * cloning, all through media tracks over still pictures. The getters speak in track seconds while
 * the document stores content seconds, so the timing test reads both and then builds a track from
 * the saved JSON. Transform and layout tests use sizes whose results can be worked out by hand,
 * and two of them replace the fixture's edit with a 1280 x 720 one. Refusals are checked by their
 * error codes and by the state they leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <rapidjson/document.h>

#include "edit/tracks/EditPixelFixture.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::EditPixelFixture;

namespace {

class QZRenderTrackTest : public EditPixelFixture {
protected:
    // The size is part of the file name, so pictures of different sizes in one test do not
    // overwrite each other. The track lasts 3 s and is placed in the given group.
    QZMediaTrackImpl* still(int width = 64, int height = 64, int group = 0) {
        return place(solid("still_" + std::to_string(width) + "x" + std::to_string(height) + ".png", width,
                           height, Rgba8(200, 10, 10, 255)),
                     3.0, group);
    }

    // The "base" object the track writes.
    static rapidjson::Document baseOf(QZRenderTrackImpl* track) {
        rapidjson::StringBuffer buffer;
        QZJsonWriter writer(buffer);
        track->toJson(writer);
        rapidjson::Document document;
        document.Parse(buffer.GetString());
        rapidjson::Document base;
        // The copy has to be deep and use base's own allocator: document owns the memory of the
        // parsed values and is destroyed on return.
        base.CopyFrom(document["base"], base.GetAllocator());
        return base;
    }
};

} // namespace

TEST_F(QZRenderTrackTest, ANewTrackSitsAtTheCentreUntransformed) {
    edit.reset(new QZJWEditManager(QZJWOptions(1280, 720, 30), false, 0, -1));
    QZMediaTrackImpl* track = still();
    ASSERT_NE(track, nullptr);
    // The default position is the middle of the edit, 1280 / 2 and 720 / 2, so it depends on the
    // edit's size and not on the picture's.
    EXPECT_FLOAT_EQ(track->trackPosition().x, 640.0f);
    EXPECT_FLOAT_EQ(track->trackPosition().y, 360.0f);
    EXPECT_FLOAT_EQ(track->trackScale().x, 1.0f);
    EXPECT_FLOAT_EQ(track->trackRotation(), 0.0f);
    EXPECT_FLOAT_EQ(track->trackOpacity(), 1.0f);
    EXPECT_TRUE(track->enabled());
    EXPECT_FALSE(track->loop());
    // rfind with position 0 can match at the very start alone, which makes it a prefix test. The
    // prefix is six characters long, so a size above 6 means an id follows it.
    EXPECT_EQ(track->trackId().rfind("track_", 0), 0u);
    EXPECT_GT(track->trackId().size(), 6u);
    // A track that has been created but not added to a group has an empty group id. Sharing a
    // resource with another track does not make it share the id.
    auto* loose = dynamic_cast<QZMediaTrackImpl*>(edit->createMediaTrack(track->resource(), 1.0, nullptr));
    ASSERT_NE(loose, nullptr);
    EXPECT_TRUE(loose->groupId().empty());
    EXPECT_NE(loose->trackId(), track->trackId());
}

TEST_F(QZRenderTrackTest, SettersIgnoreChangesOfAThousandthOrLess) {
    QZMediaTrackImpl* track = still();
    track->setTrackPosition(10, 20);
    // The step of 0.0005 is dropped and the stored 10 stays. The next one, 0.002 away from that
    // stored value, is taken.
    track->setTrackPosition(10.0005f, 20);
    EXPECT_FLOAT_EQ(track->trackPosition().x, 10.0f);
    track->setTrackPosition(10.002f, 20);
    EXPECT_FLOAT_EQ(track->trackPosition().x, 10.002f);
    track->setTrackOpacity(0.5f);
    track->setTrackOpacity(0.5009f);
    EXPECT_FLOAT_EQ(track->trackOpacity(), 0.5f);
    // Values that cannot be written to the document are refused.
    track->setTrackRotation(NAN);
    // NaN and infinity have no form in JSON, so one of them in a setter would spoil the saved
    // document. The earlier values stay.
    track->setTrackScale(INFINITY, 1);
    EXPECT_FLOAT_EQ(track->trackRotation(), 0.0f);
    EXPECT_FLOAT_EQ(track->trackScale().x, 1.0f);
}

TEST_F(QZRenderTrackTest, TimingKeepsContentSecondsAtSpeedTwo) {
    QZMediaTrackImpl* track = still();
    track->setSpeed(2.0);
    track->setStartTime(0.0);
    track->setOffsetTime(1.0);
    // The display time is the start plus the offset, here 0 + 1. The offset is the part skipped
    // before the track shows.
    EXPECT_NEAR(track->trackDisplayTime() - track->trackStartTime(), 1.0, 1e-9);
    track->setDuration(3.0);
    EXPECT_NEAR(track->trackDuration(), 3.0, 1e-9);
    rapidjson::Document base = baseOf(track);
    // The document holds content seconds, which are track seconds times the speed: an offset of 1
    // s is stored as 2 and a duration of 3 s as 6.
    EXPECT_DOUBLE_EQ(base["t_off"].GetDouble(), 2.0);
    EXPECT_DOUBLE_EQ(base["t_dur"].GetDouble(), 6.0);

    track->moveToTime(5.0);
    // moveToTime sets the display time and keeps the offset, so the start becomes 5 - 1 = 4. The
    // stored start is 5 - 2 = 3, because a reader at speed 1 adds the stored offset of 2 and lands
    // on 5 again.
    EXPECT_NEAR(track->trackStartTime(), 4.0, 1e-9);
    EXPECT_NEAR(track->trackDisplayTime(), 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(baseOf(track)["t_sta"].GetDouble(), 3.0);
    // setStartTime keeps the offset; what is stored is where the in point
    // lands when read back at speed 1.
    track->setStartTime(3.0);
    EXPECT_NEAR(track->trackStartTime(), 3.0, 1e-9);
    // The display time follows the start, 3 + 1 = 4, and the stored start becomes 4 - 2 = 2.
    EXPECT_NEAR(track->trackDisplayTime(), 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(baseOf(track)["t_sta"].GetDouble(), 2.0);

    rapidjson::StringBuffer buffer;
    QZJsonWriter writer(buffer);
    track->toJson(writer);
    rapidjson::Document saved;
    saved.Parse(buffer.GetString());
    // Reading back reverses the conversion: 2 + 2 gives the display time 4, and a stored 6 s at
    // speed 2 gives 3 s.
    QZMediaTrackImpl reread(edit->internal(), saved);
    EXPECT_NEAR(reread.trackDisplayTime(), 4.0, 1e-9);
    EXPECT_NEAR(reread.trackDuration(), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(reread.speed(), 2.0);
}

TEST_F(QZRenderTrackTest, TransformRoundTripsThroughItsAffine) {
    QZMediaTrackImpl* track = still();
    track->setTrackPosition(30, 40);
    track->setTrackScale(2, 1);
    track->setTrackRotation(90);
    const QZJWAffine t = track->trackTransform();
    // With scale (2, 1) and a turn of 90 degrees, a = 2 cos 90 = 0, b = 2 sin 90 = 2, c = -1 sin
    // 90 = -1 and d = 1 cos 90 = 0. Unequal scales are used so that swapped axes would show.
    EXPECT_NEAR(t.a, 0.0f, 1e-5);
    EXPECT_NEAR(t.b, 2.0f, 1e-5);
    EXPECT_NEAR(t.c, -1.0f, 1e-5);
    EXPECT_NEAR(t.d, 0.0f, 1e-5);
    EXPECT_FLOAT_EQ(t.tx, 30.0f);
    EXPECT_FLOAT_EQ(t.ty, 40.0f);
    // The scales come back as the lengths of (a, b) and (c, d), 2 and 1, and the angle as that of
    // (a, b). The wider tolerance allows for float rounding on the way.
    track->setTrackTransform(t);
    EXPECT_NEAR(track->trackRotation(), 90.0f, 1e-4);
    EXPECT_NEAR(track->trackScale().x, 2.0f, 1e-4);
    EXPECT_NEAR(track->trackScale().y, 1.0f, 1e-4);
    EXPECT_NEAR(track->trackPosition().x, 30.0f, 1e-4);
}

TEST_F(QZRenderTrackTest, FitToCompositeFitsOrFills) {
    edit.reset(new QZJWEditManager(QZJWOptions(1280, 720, 30), false, 0, -1));
    QZMediaTrackImpl* track = still(1920, 1080);
    ASSERT_EQ(track->trackWidth(), 1920);
    track->setTrackRotation(30);
    track->fitToComposite(false, 10);
    // The margin of 10 is taken off both sides, leaving 1260 x 700. Fitting uses the smaller
    // ratio, 700 / 1080 = 0.648, against 1260 / 1920 = 0.65625 for the width. The turn of 30
    // degrees is reset.
    EXPECT_NEAR(track->trackScale().x, 700.0f / 1080.0f, 1e-5);
    EXPECT_NEAR(track->trackScale().y, 700.0f / 1080.0f, 1e-5);
    EXPECT_FLOAT_EQ(track->trackRotation(), 0.0f);
    track->fitToComposite(true, 10);
    // Filling uses the larger ratio, 0.65625, so the width fits exactly and the height runs over.
    EXPECT_NEAR(track->trackScale().x, 0.65625f, 1e-6);
    EXPECT_FLOAT_EQ(track->trackPosition().x, 640.0f);
    EXPECT_FLOAT_EQ(track->trackPosition().y, 360.0f);
}

TEST_F(QZRenderTrackTest, HitTestNeedsTheTrackOnShow) {
    QZMediaTrackImpl* track = still(32, 32);
    track->moveToTime(1.0);
    drawAt(0.5);
    // The point lies inside the picture, but the track starts at 1.0 s and the last draw was at
    // 0.5 s. The hit test goes by the time last drawn.
    EXPECT_FALSE(track->trackHitTest(32, 32));
    drawAt(1.5);
    EXPECT_TRUE(track->trackHitTest(32, 32));
    // The 32 x 32 picture is centred on (32, 32) and covers 16 to 48 both ways, so (5, 5) misses
    // it.
    EXPECT_FALSE(track->trackHitTest(5, 5));
    EXPECT_EQ(edit->hitTest(32, 32), track);
    // A track of no length is never on show.
    track->setDuration(0.0);
    // Time 1.0 is the track's own start, which would count as inside if the length were not zero.
    EXPECT_FALSE(track->visibleAtTime(1.0));
    EXPECT_FALSE(track->trackHitTest(32, 32));
}

TEST_F(QZRenderTrackTest, EffectAddsReportWhyTheyFail) {
    QZMediaTrackImpl* track = still();
    const QZJWResource texture(0u, 16, 16, false);
    const struct {
        const char* what;
        QZJWResource resource;
        QZJW_ERROR_CODE code;
    } cases[] = {
        {"texture", texture, QZJW_ERROR_WRONG_RESOURCE_TYPE},
        {"empty", QZJWResource(), QZJW_ERROR_INVALID_RESOURCE},
        {"filter package that cannot be built", QZJWResource(QZJWResourceTypeFilter, dir.file("none")),
         QZJW_ERROR_INVALID_RESOURCE},
    };
    // The three kinds of effect must agree on the code for the same bad resource. The error is
    // reset before each call so that an earlier code cannot pass for a new one.
    for (const auto& c : cases) {
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_EQ(track->addFilter(c.resource, 1.0, 0, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
        error = QZJW_ERROR_NONE;
        EXPECT_EQ(track->addVideoEffect(c.resource, 1.0, 0, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
        error = QZJW_ERROR_NONE;
        EXPECT_EQ(track->addTrackAnimation(c.resource, 1.0, 0, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.code) << c.what;
    }
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    // A refused effect type is reported as a plain failure, while copying from a null filter
    // counts as an invalid resource.
    EXPECT_EQ(track->addGenericEffect(static_cast<QZJWGenericEffectType>(7), 1.0, 0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_FAILED);
    EXPECT_EQ(track->addFilterByCopy(nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    EXPECT_EQ(track->numGenericEffects(), 0u);
    EXPECT_EQ(track->getFilter("nothing"), nullptr);
    std::vector<QZJWFilterEffect*> filters(2, nullptr);
    track->getFilters(filters);
    // getFilters does not clear the vector it is given: the two null entries put in beforehand are
    // still there.
    EXPECT_EQ(filters.size(), 2u);
    // Without effects none of the effect members is written.
    rapidjson::Document base = baseOf(track);
    for (const char* key : {"g_eff", "f_eff", "v_eff", "va_eff", "ta_eff"}) {
        EXPECT_FALSE(base.HasMember(key)) << key;
    }
    // Unlike the effect members, the keyframe array is written even when there are no keyframes,
    // with null in its entries.
    ASSERT_TRUE(base["keyframe"].IsArray());
    for (const auto& entry : base["keyframe"].GetArray()) {
        EXPECT_TRUE(entry.IsNull());
    }
}

TEST_F(QZRenderTrackTest, KeyframeOperationsCheckKindAndConvertTimes) {
    QZMediaTrackImpl* track = still();
    // Three refusals: a position given a single float where it needs a vector, the custom
    // interpolator, and a NaN value. None of them may leave a keyframe behind.
    EXPECT_FALSE(track->addKeyframeData(QZJWKeyframeTypePosition, 500, QZJWVariant(3.0f),
                                        QZJWProgressInterpolatorTypeLinear));
    EXPECT_FALSE(track->addKeyframeData(QZJWKeyframeTypeOpacity, 500, QZJWVariant(0.5f),
                                        QZJWProgressInterpolatorTypeCustom));
    EXPECT_FALSE(track->addKeyframeData(QZJWKeyframeTypeOpacity, 500, QZJWVariant(NAN),
                                        QZJWProgressInterpolatorTypeLinear));
    // QZJWKeyframeTypeCount is the end marker and not a kind of keyframe. Asking for its size
    // gives 0, and clearing it has to do nothing, without reading past the stores.
    EXPECT_EQ(track->keyframeSize(QZJWKeyframeTypeCount), 0u);
    track->clearKeyFrames(QZJWKeyframeTypeCount);

    track->setSpeed(2.0);
    // Keyframe times are given in track time and stored in content time, so 1000 at speed 2 is
    // kept under 2000.
    ASSERT_TRUE(track->addKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(0.5f),
                                       QZJWProgressInterpolatorTypeLinear));
    auto stored = track->keyframes(QZJWKeyframeTypeOpacity);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.begin()->first, 2000);
    // The interpolator call takes the stored time, 2000, whereas setKeyframeData and
    // removeKeyframeData take the track time, 1000, and convert it.
    EXPECT_TRUE(track->setKeyframeInterpolator(QZJWKeyframeTypeOpacity, 2000,
                                               static_cast<QZJWProgressInterpolatorType>(3)));
    EXPECT_TRUE(track->setKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(0.7f)));
    EXPECT_FLOAT_EQ(track->keyframes(QZJWKeyframeTypeOpacity).at(2000).value.getFloat(), 0.7f);
    // The only keyframe goes as the whole store does.
    track->removeKeyframeData(QZJWKeyframeTypeOpacity, 1000);
    EXPECT_EQ(track->keyframeSize(QZJWKeyframeTypeOpacity), 0u);
    // The track keeps the value of the keyframe it lost, 0.7, so its look does not jump back to
    // full opacity.
    EXPECT_NEAR(track->trackOpacity(), 0.7f, 1e-6);

    // At speed 1 track time and stored time are the same, so the times below need no conversion.
    track->setSpeed(1.0);
    track->addKeyframeData(QZJWKeyframeTypeOpacity, 0, QZJWVariant(0.2f), QZJWProgressInterpolatorTypeLinear);
    track->addKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(1.0f),
                           QZJWProgressInterpolatorTypeLinear);
    track->removeKeyframeData(QZJWKeyframeTypeOpacity, 1000);
    EXPECT_EQ(track->keyframeSize(QZJWKeyframeTypeOpacity), 1u);
    track->addKeyframeData(QZJWKeyframeTypeOpacity, 1000, QZJWVariant(1.0f),
                           QZJWProgressInterpolatorTypeLinear);
    track->clearKeyFrames(QZJWKeyframeTypeOpacity);
    EXPECT_EQ(track->keyframeSize(QZJWKeyframeTypeOpacity), 0u);
    // Clearing leaves the opacity at 0.2, the value of the keyframe at 0, and not at the 1.0 of
    // the one at 1000.
    EXPECT_NEAR(track->trackOpacity(), 0.2f, 1e-6);
}

TEST_F(QZRenderTrackTest, ACloneCopiesTransformTimingAndKeys) {
    QZMediaTrackImpl* track = still();
    track->setTrackPosition(12, 34);
    track->setTrackVerticalFlip(true);
    track->moveToTime(2.0);
    track->addKeyframeData(QZJWKeyframeTypeScale, 0, QZJWVariant(QZJWVec2{1, 2}),
                           QZJWProgressInterpolatorTypeLinear);
    // The clone gets a new id and belongs to no group, so the caller has to add it to one.
    // Transform, flip, timing and keyframes are copied.
    QZJWTrack* copy = edit->cloneTrack(track->trackId());
    auto* clone = dynamic_cast<QZMediaTrackImpl*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->trackId(), track->trackId());
    EXPECT_TRUE(clone->groupId().empty());
    EXPECT_FLOAT_EQ(clone->trackPosition().y, 34.0f);
    EXPECT_TRUE(clone->verticalFlippedTrack());
    EXPECT_NEAR(clone->trackDisplayTime(), 2.0, 1e-9);
    EXPECT_NEAR(clone->trackDuration(), 3.0, 1e-9);
    EXPECT_EQ(clone->keyframeSize(QZJWKeyframeTypeScale), 1u);
}
