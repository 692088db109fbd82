// The render track's placement: conversions to the engine's single-precision
// geometry, fitting into the composite; and every operation's neutral answer
// once the track, its composite or the edit is gone.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QZRenderTrackFixture.h"
#include "edit/resources/QZJWResource.h"
#include "support/LogCapture.h"

namespace Orvane {
namespace Test {
namespace {

using QZRenderTrackTest = QZRenderTrackFixture;

// Checks how a wrapper places its track and what it answers once that track is gone. A transform
// is split into position, scale and rotation and built again from them, so the tests look at the
// parts as well as the whole. Fitting works out all three parts anew from the sizes of the track
// and its composite. The neutral answers are gathered in one helper, which runs after each way of
// losing the track and once more after the manager itself is destroyed.
TEST_F(QZRenderTrackTest, TransformDecomposesIntoPositionScaleRotation) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    track->setTransform(QZAffineTransform{1, 0, 0, 1, 100, 50});
    EXPECT_EQ(track->position(), (QZPoint{100, 50}));
    EXPECT_EQ(track->scale(), (QZPoint{1, 1}));
    EXPECT_DOUBLE_EQ(track->rotation(), 0.0);
    EXPECT_EQ(track->transform(), (QZAffineTransform{1, 0, 0, 1, 100, 50}));

    // A quarter turn at twice the size composes back: x' = -2y + tx, y' = 2x + ty.
    track->setTransform(QZAffineTransform{0, 2, -2, 0, 10, 20});
    // The first column (0, 2) has length 2 and points at 90 degrees; the second, (-2, 0), has
    // length 2 as well.
    EXPECT_NEAR(track->rotation(), 90.0, 1e-4);
    EXPECT_NEAR(track->scale().x, 2.0, 1e-5);
    EXPECT_NEAR(track->scale().y, 2.0, 1e-5);
    const QZAffineTransform m = track->transform();
    const double expected[6] = {0, 2, -2, 0, 10, 20};
    const double got[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    // The matrix is rebuilt from a rounded angle and scale, so its zeros may come back as tiny
    // numbers.
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(got[i], expected[i], 1e-5) << "component " << i;
    }
}

TEST_F(QZRenderTrackTest, SettersReachTheEngineAndIgnoreTinyChanges) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    track->setPosition(QZPoint{12.25, 30.5});
    track->setScale(QZPoint{0.5, 1.5});
    track->setRotation(45.0);
    track->setOpacity(0.25f);
    track->setVerticalFlip(true);
    // Reading from the engine's own track shows that the values got past the wrapper.
    auto* engineTrack = dynamic_cast<QZEdit::QZJWRenderTrack*>(engine()->track(track->trackId()));
    ASSERT_NE(engineTrack, nullptr);
    // The values set above all have exact single-precision forms, so plain equality holds.
    EXPECT_EQ(engineTrack->trackPosition().x, 12.25f);
    EXPECT_EQ(engineTrack->trackPosition().y, 30.5f);
    EXPECT_EQ(engineTrack->trackScale().x, 0.5f);
    EXPECT_EQ(engineTrack->trackRotation(), 45.0f);
    EXPECT_EQ(track->opacity(), 0.25f);
    EXPECT_TRUE(track->verticalFlip());
    EXPECT_FALSE(track->horizontalFlip());
    EXPECT_EQ(track->getTrackSize(), (QZSize{64, 64}));

    // Within 0.001 in every component nothing moves.
    track->setPosition(QZPoint{12.2505, 30.5005});
    EXPECT_EQ(track->position(), (QZPoint{12.25, 30.5}));
    // x moves by only 0.0005 but y by 0.1: one component over the limit is enough for the position
    // to be set.
    track->setPosition(QZPoint{12.2505, 30.6});
    EXPECT_NEAR(track->position().y, 30.6, 1e-5);
}

TEST_F(QZRenderTrackTest, FitsIntoItsCompositeLessTheMargin) {
    QZEdit::QZJWComposite* portrait = engine()->createComposite(720, 1280, 10, nullptr);
    QZEdit::QZJWComposite* landscape = engine()->createComposite(1920, 1080, 10, nullptr);
    ASSERT_NE(portrait, nullptr);
    ASSERT_NE(landscape, nullptr);
    // The landscape composite serves as the picture of a track inside the portrait one, which
    // gives a 1920 × 1080 track in a 720 × 1280 frame.
    std::shared_ptr<QZRenderTrack> track =
        wrap(portrait->createMediaTrack(QZEdit::QZJWResource(landscape), 0.5, nullptr));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->compositeId(), portrait->uuid());
    EXPECT_EQ(track->getTrackSize(), (QZSize{1920, 1080}));

    // The margin of 10 comes off each side: 720 - 20 = 700 and 1280 - 20 = 1260. The ratios are
    // 700 / 1920, about 0.365, and 1260 / 1080, about 1.167; fit takes the smaller, fill the
    // larger.
    struct Case {
        bool fill;
        double scale;
    } cases[] = {
        {false, 700.0 / 1920.0}, // fit: the width limits
        {true, 1260.0 / 1080.0}, // fill: the height covers
    };
    for (const Case& c : cases) {
        // Turned again for each case, so that the fit has a rotation to reset.
        track->setRotation(30.0);
        track->fitToEditContext(c.fill, 10);
        EXPECT_NEAR(track->scale().x, c.scale, 1e-6) << c.fill;
        EXPECT_NEAR(track->scale().y, c.scale, 1e-6) << c.fill;
        // The centre of the composite, 720 / 2 and 1280 / 2; the margin does not shift it.
        EXPECT_EQ(track->position(), (QZPoint{360, 640})) << c.fill;
        EXPECT_EQ(track->rotation(), 0.0) << c.fill;
    }

    // The track goes with its composite while the wrapper lives on, so the size falls back to the
    // default.
    engine()->deleteComposite(portrait->uuid());
    EXPECT_EQ(track->getTrackSize(), QZSize());
}

// The neutral answers of a wrapper whose track or edit is gone; nothing
// reaches the engine.
void expectNeutralTrack(QZRenderTrack& track) {
    // The setters run first, so the getters below also show that none of these values was kept in
    // the wrapper.
    track.setPosition(QZPoint{5, 5});
    track.setOpacity(0.5f);
    track.fitToEditContext(true, 0);
    EXPECT_EQ(track.position(), QZPoint());
    EXPECT_EQ(track.scale(), QZPoint());
    EXPECT_EQ(track.rotation(), 0.0);
    EXPECT_TRUE(track.transform().isIdentity());
    // Neutral opacity is 1, fully opaque, and not the 0.5 just set.
    EXPECT_EQ(track.opacity(), 1.0f);
    EXPECT_FALSE(track.verticalFlip());
    EXPECT_FALSE(track.horizontalFlip());
    EXPECT_EQ(track.getTrackSize(), QZSize());
    EXPECT_FALSE(track.addKeyframeData(0, 100, 0.5f, 1u));
    EXPECT_FALSE(track.addKeyframeData(0, 100, 0.5f, std::nullopt));
    EXPECT_FALSE(track.setKeyframeData(0, 0, 1.0f));
    EXPECT_FALSE(track.setKeyframeData(0, 0, 100, 1.0f));
    EXPECT_FALSE(track.keyframeInterpolateRatio(0, 0).has_value());
    // An empty optional sets a gone track apart from a live one without keys, which gives an empty
    // map.
    EXPECT_FALSE(track.keyframesWithType(0).has_value());
    EXPECT_TRUE(track.keyframes().empty());
    // These two return nothing; the check is that they can be called at all without a track.
    track.removeKeyframeData(0, 0);
    track.clearKeyFrames(0);
    EXPECT_FALSE(track.getFilters().has_value());
    EXPECT_FALSE(track.getAnimations().has_value());
    EXPECT_FALSE(track.getVideoEffects().has_value());
    EXPECT_FALSE(track.getGenericEffects().has_value());
    EXPECT_FALSE(track.getGenericEffectsForType(2).has_value());
    EXPECT_FALSE(track.getTrackAnimations().has_value());
    EXPECT_EQ(track.addGenericEffect(2, -1), nullptr);
}

TEST_F(QZRenderTrackTest, GoneTrackAnswersNeutralValues) {
    QZEdit::QZJWComposite* sub = engine()->createComposite(64, 64, 10, nullptr);
    ASSERT_NE(sub, nullptr);
    // Copied now, because the id is needed to delete the composite and again nothing may be asked
    // of it afterwards.
    const std::string subId = sub->uuid();
    struct Case {
        const char* what;
        std::shared_ptr<QZRenderTrack> track;
        // Run only when its case is reached. All the wrappers are made beforehand, and stopping
        // the edit comes last because the other cases need it running.
        std::function<void()> remove;
    } cases[] = {
        {"deleted track", media("track_0"), [&] { engine()->deleteTrack("track_0"); }},
        {"deleted composite", wrap(sub->createTextTrack(1.0, nullptr)), [&] { engine()->deleteComposite(subId); }},
        {"stopped edit", media("track_1"), [&] { ASSERT_TRUE(manager->stop()); }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.track, nullptr);
        // A key that is accepted proves the track was live, so the neutral answers that follow
        // come from the removal.
        ASSERT_TRUE(c.track->addKeyframeData(0, 0, 0.5f, 1u));
        c.remove();
        manager->seek(0.0f); // a deleted track goes at the next draw
        expectNeutralTrack(*c.track);
    }
    manager.reset(); // the wrapper outlives its manager
    expectNeutralTrack(*cases[2].track);
}

TEST_F(QZRenderTrackTest, RefusesCreationWithoutTrack) {
    // Capturing has to start before the create call, or its log line would be missed.
    LogCapture capture;
    EXPECT_EQ(QZRenderTrack::create(), nullptr);
    EXPECT_NE(capture.stop().find("QZRenderTrack init error: Required parameter missing"), std::string::npos);
}

} // namespace
} // namespace Test
} // namespace Orvane
