#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "TextEffectTemplates.h"
#include "edit/effects/QZTextAnimationEffectImpl.h"
#include "support/LogCapture.h"
#include "text/TextAnimatorGroup.h"
#include "text/animation/AnimateOpacity.h"

using namespace QZEdit;
using Orvane::Core::AnimateOpacity;
using Orvane::Core::BaseAnimation;
using Orvane::Core::TextAnimatorGroup;
using Orvane::Test::Rgba8;
using QZEdit::Test::frameCounterAnimator;
using QZEdit::Test::jsonOf;
using QZEdit::Test::parse;
using QZEdit::Test::textAnimationConfig;

namespace {

// The template frame the group plays at local time `t`, read back from a
// frame-counter animator; -1 when the group is not visible then.
float frameAt(TextAnimatorGroup* group, double t) {
    if (group == nullptr || !group->isVisibleAtTime(t)) {
        return -1.0f;
    }
    group->prepareForTime(t);
    auto* animator = group->animations().at(0);
    auto* opacity = static_cast<AnimateOpacity*>(animator->properties().at(BaseAnimation::Opacity).get());
    return opacity->readValue() * 100.0f;
}

} // namespace

// A 10 s track; text animation templates are written beside it.
class QZTextAnimationEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("white.png", 64, 64, Rgba8(255, 255, 255, 255)), 10.0);
        ASSERT_NE(track, nullptr);
    }
    // A 1.5 s template (30 frames at 20 fps) of a frame counter.
    QZJWResource counter(const std::string& name = "counter") {
        return QZEdit::Test::textAnimationResource(dir, name, textAnimationConfig(30, frameCounterAnimator(30)));
    }
};

TEST_F(QZTextAnimationEffectTest, TheGroupIsPlacedAndTimedByTheExtendType) {
    QZTextAnimationEffectImpl effect(track);
    ASSERT_TRUE(effect.setResource(counter(), nullptr));
    ASSERT_NEAR(effect.resource()->duration(), 1.5, 1e-9);
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    effect.setStartTime(1.0);
    effect.setDuration(3.0);
    effect.setEffectExtendType(QZJWEffectTimeExtendTypeStretch);
    TextAnimatorGroup* group = effect.getCurrentGroup();
    ASSERT_NE(group, nullptr);

    // Stretch: one run of 1.5 s over 3 s is speed 0.5, no loop; visible in
    // [1, 4). Template frame = (t - 1) * 0.5 * 20.
    struct Case {
        double t;
        float frame;
    };
    for (const Case& c : {Case{0.99, -1.0f}, Case{1.0, 0.0f}, Case{3.0, 20.0f}, Case{3.9, 29.0f}, Case{4.0, -1.0f}}) {
        EXPECT_NEAR(frameAt(group, c.t), c.frame, 0.01f) << "stretch at " << c.t;
    }

    // Following the track's start: the group starts at the offset + 1.
    track->setOffsetTime(0.5);
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeStart);
    const double offset = effect.rawStartTime() - 1.0;
    EXPECT_GT(offset, 0.0);
    EXPECT_NEAR(frameAt(group, offset + 1.0 - 0.01), -1.0f, 0.01f);
    EXPECT_NEAR(frameAt(group, offset + 3.0), 20.0f, 0.01f);

    // Loop by speed: speed 2 wraps 1.5 s runs, so 1 s after the start plays
    // (2 mod 1.5) s = frame 10.
    effect.setSpeed(2.0f);
    effect.setEffectExtendType(QZJWEffectTimeExtendTypeLoopBySpeed);
    EXPECT_NEAR(frameAt(group, offset + 2.0), 10.0f, 0.01f);
    // Loop at the template's pace: 2 s after the start is 0.5 s in.
    effect.setEffectExtendType(QZJWEffectTimeExtendTypeLoop);
    EXPECT_NEAR(frameAt(group, offset + 3.0), 10.0f, 0.01f);
    // Once: 2 s after the start holds the last frame.
    effect.setEffectExtendType(QZJWEffectTimeExtendTypeOnce);
    EXPECT_NEAR(frameAt(group, offset + 3.0), 30.0f, 0.01f);
}

TEST_F(QZTextAnimationEffectTest, AResourceIsPendingUntilPrepareTakesItOver) {
    QZTextAnimationEffectImpl effect(track);
    EXPECT_FALSE(effect.isValid());
    EXPECT_EQ(effect.getCurrentGroup(), nullptr);
    EXPECT_FALSE(effect.prepare());

    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    ASSERT_TRUE(effect.setResource(counter("first"), &error));
    EXPECT_EQ(error, QZJW_ERROR_NONE);
    TextAnimatorGroup* first = effect.getCurrentGroup();
    ASSERT_NE(first, nullptr);
    // A second template before any frame replaces the pending group: only
    // the second is taken over.
    ASSERT_TRUE(effect.setResource(counter("second"), nullptr));
    TextAnimatorGroup* second = effect.getCurrentGroup();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(effect.prepare());
    EXPECT_EQ(effect.getCurrentGroup(), second);
    EXPECT_EQ(effect.playingGroup(), second);
    EXPECT_FALSE(effect.prepare());

    // The group being played takes a new timing at the render thread's
    // next prepare, not while it may be drawn.
    effect.setEffectFollowType(QZJWEffectTimeFollowTypeAbsolute);
    effect.setStartTime(0.0);
    effect.setDuration(1.0);
    ASSERT_FALSE(effect.prepare());
    ASSERT_TRUE(second->isVisibleAtTime(0.5));
    effect.setStartTime(2.0);
    EXPECT_TRUE(second->isVisibleAtTime(0.5));
    EXPECT_FALSE(effect.prepare());
    EXPECT_FALSE(second->isVisibleAtTime(0.5));
    EXPECT_TRUE(second->isVisibleAtTime(2.5));
    EXPECT_NE(effect.resource()->resourcePath().find("second"), std::string::npos);
}

TEST_F(QZTextAnimationEffectTest, RefusedResourcesKeepThePackageAndGroup) {
    QZTextAnimationEffectImpl effect(track);
    ASSERT_TRUE(effect.setResource(counter(), nullptr));
    ASSERT_TRUE(effect.prepare());
    TextAnimatorGroup* group = effect.getCurrentGroup();
    QZPackage* package = effect.package();

    const std::string filter = Orvane::Test::writeTemplateFolder(dir, "filter", Orvane::Test::templateConfig(2));
    const std::string empty = dir.file("empty");
    ::mkdir(empty.c_str(), 0755);
    struct Case {
        const char* name;
        QZJWResource resource;
        QZJW_ERROR_CODE code;
    };
    const Case cases[] = {
        {"no resource", QZJWResource(), QZJW_ERROR_INVALID_RESOURCE},
        {"a filter", QZJWResource(QZJWResourceTypeFilter, filter), QZJW_ERROR_WRONG_RESOURCE_TYPE},
        {"a folder without config.json", QZJWResource(QZJWResourceTypeTextAnimation, empty),
         QZJW_ERROR_INVALID_RESOURCE},
    };
    for (const Case& c : cases) {
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        EXPECT_FALSE(effect.setResource(c.resource, &error)) << c.name;
        EXPECT_EQ(error, c.code) << c.name;
        EXPECT_EQ(effect.package(), package) << c.name;
        EXPECT_EQ(effect.getCurrentGroup(), group) << c.name;
        EXPECT_FALSE(effect.prepare()) << c.name;
    }
}

TEST_F(QZTextAnimationEffectTest, JsonRoundTripsAndACopyHasItsOwnGroup) {
    QZTextAnimationEffectImpl effect(track);
    ASSERT_TRUE(effect.setResource(counter(), nullptr));
    effect.setStartTime(0.5);
    effect.setDuration(2.0);
    const std::string text = jsonOf(effect);
    const rapidjson::Document document = parse(text);
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document["base"]["type"].GetInt(), 3);
    ASSERT_TRUE(document["t_anim"]["pack"].IsObject());

    QZTextAnimationEffectImpl read(track, document);
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.resource()->resourcePath(), effect.resource()->resourcePath());
    EXPECT_DOUBLE_EQ(read.rawStartTime(), effect.rawStartTime());
    EXPECT_DOUBLE_EQ(read.rawDuration(), effect.rawDuration());
    EXPECT_EQ(jsonOf(read), text);

    QZTextAnimationEffectImpl copy(track, effect);
    EXPECT_NE(copy.uuid(), effect.uuid());
    ASSERT_NE(copy.getCurrentGroup(), nullptr);
    EXPECT_NE(copy.getCurrentGroup(), effect.getCurrentGroup());
    EXPECT_DOUBLE_EQ(copy.rawDuration(), 2.0);

    // Objects that give no template leave the effect without one.
    for (const char* bad : {R"({})", R"({"t_anim":5})", R"({"t_anim":{"pack":[]}})", R"([1,2])"}) {
        Orvane::Test::LogCapture log;
        QZTextAnimationEffectImpl none(track, parse(bad));
        EXPECT_FALSE(none.isValid()) << bad;
        EXPECT_EQ(none.getCurrentGroup(), nullptr) << bad;
    }
}
