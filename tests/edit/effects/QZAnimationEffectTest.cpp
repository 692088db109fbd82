/*
 * Drives single animation effects on a 3 s red track and checks four things: what happens when a
 * template cannot be used, whether a placeholder is found, how track time maps to template time,
 * and what the JSON carries. Effects are created through the track's animation manager, which also
 * removes them, or are built directly against the manager's composition for the JSON checks.
 * Frames come from drawAt, and the pixel checks read the last one drawn. An effect needs a
 * duration before it can show, so the drawing tests set one right after adding it.
 */
#include <gtest/gtest.h>

#include <string>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "AnimationTemplate.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderComp.h"
#include "edit/effects/QZAnimationManager.h"
#include "support/LogCapture.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::animationConfig;
using QZEdit::Test::animationResource;
using QZEdit::Test::jsonOf;

namespace {

class QZAnimationEffectTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;
    QZAnimationManager* manager = nullptr;

    // The base set-up runs first because place and the template folders build on it. A failed
    // assertion here makes gtest skip the test body, so the tests can use track without checking
    // it again.
    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("red.png", 32, 32, Rgba8(255, 0, 0, 255)), 3.0);
        ASSERT_NE(track, nullptr);
        manager = track->animationManager();
    }
};

TEST_F(QZAnimationEffectTest, ATemplateThatCannotBeBuiltLeavesThePreviousOne) {
    const QZJWResource good = animationResource(dir, "good", animationConfig(0.5f));
    QZAnimationEffectImpl* effect = manager->addAnimation(good, -1);
    ASSERT_NE(effect, nullptr);
    // A new effect has duration 0 and is visible nowhere, so without this the draw at 0.5 would
    // show the plain track.
    effect->setDuration(1.0);
    Orvane::Core::AVSource* placeholder = effect->getPlaceholderSource();
    ASSERT_NE(placeholder, nullptr);

    // There is no comma between the last two literals, so they join into one config and the array
    // holds three. In that one "main" names a comp that the list does not have.
    const std::string bad[] = {
        R"({"type":1,"mod_type":4,"main":"main","fps":30,"size":[64,64]})",              // no "comps"
        R"({"type":1,"mod_type":4,"main":"main","fps":30,"size":[64,64],"comps":3})",    // not an array
        R"({"type":1,"mod_type":4,"main":"main","fps":30,"size":[64,64],"comps":[)"      // no main
        R"({"name":"other","size":[64,64],"duration":30,"layers":[]}]})",
    };
    int i = 0;
    for (const std::string& text : bad) {
        // Each config gets a folder of its own, bad0 to bad2, so no case reads the files of
        // another.
        const QZJWResource resource = animationResource(dir, "bad" + std::to_string(i++), text);
        QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
        Orvane::Test::LogCapture log;
        EXPECT_FALSE(effect->setResource(resource, &error)) << text;
        EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE) << text;
        EXPECT_NE(log.stop().find("animation template error"), std::string::npos) << text;
        EXPECT_EQ(effect->resource()->resourcePath(), good.resourcePath());
        // The same pointer, not just some source: a refused template must leave the loaded one in
        // place rather than reload it.
        EXPECT_EQ(effect->getPlaceholderSource(), placeholder);
    }
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    EXPECT_FALSE(effect->setResource(QZJWResource(), &error));
    EXPECT_EQ(error, QZJW_ERROR_INVALID_RESOURCE);
    // The good template still plays. The track covers 16 to 48 on both axes and the half-size
    // picture 24 to 40, so (20, 20) is black and (32, 32) red.
    drawAt(0.5);
    EXPECT_TRUE(pixel(20, 20).near(Rgba8(0, 0, 0, 255), 3)) << pixel(20, 20);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(255, 0, 0, 255), 3)) << pixel(32, 32);
}

// Templates that build but lack parts of what an animation uses play
// without them.
TEST_F(QZAnimationEffectTest, APlaceholderThatIsNotThereLeavesTheTemplatePlaying) {
    struct Case {
        const char* what;
        std::string config;
        bool placeholder;
    } cases[] = {
        {"no asset of that id", animationConfig(1.0f, 30, R"({"asset":"none"})"), false},
        {"id not a string", animationConfig(1.0f, 30, R"({"asset":7})"), false},
        {"videoanim not an object", animationConfig(1.0f, 30, R"("ph")"), false},
        {"asset leaving the folder", animationConfig(1.0f, 30, R"({"asset":"ph"})", "../../../etc/passwd", 1), true},
        {"settings of a wrong type", animationConfig(1.0f, 30, R"({"asset":"ph"},"settings":7)"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Orvane::Test::LogCapture quiet;
        QZAnimationEffectImpl* effect = manager->addAnimation(animationResource(dir, c.what, c.config), -1);
        ASSERT_NE(effect, nullptr);
        effect->setDuration(1.0);
        EXPECT_EQ(effect->getPlaceholderSource() != nullptr, c.placeholder);
        // No pixel is checked here. The draw has to get through a template whose placeholder may
        // be null.
        drawAt(0.5);
        // Taking the effect off again keeps the cases apart and lets the last draw below find a
        // track without animations.
        EXPECT_TRUE(manager->removeAnimation(effect));
    }
    drawAt(0.5);
    EXPECT_TRUE(pixel(32, 32).near(Rgba8(255, 0, 0, 255), 3)) << pixel(32, 32);
}

// One template run over the animation, whatever the track's speed: at half
// of the animation the template is half way.
TEST_F(QZAnimationEffectTest, StretchFollowsTheAnimationOnTheTrackTimeline) {
    track->setSpeed(2.0);
    QZAnimationEffectImpl* effect = manager->addAnimation(animationResource(dir, "one", animationConfig(1.0f)), -1);
    ASSERT_NE(effect, nullptr);
    effect->setEffectExtendType(QZJWEffectTimeExtendTypeStretch);
    effect->setDuration(1.0);
    // The host's 1 s is measured at track speed 2, so it covers 2 s of the track's own timeline.
    ASSERT_DOUBLE_EQ(effect->rawDuration(), 2.0);
    Orvane::Core::RenderComp* comp = effect->getCurrentRender();
    ASSERT_NE(comp, nullptr);
    // 1.0 is half of the raw 2 s, and half of the 1 s template is 0.5.
    EXPECT_TRUE(comp->setCurrentCompTime(Orvane::Core::TimeUnit(1.0, 30.0)));
    EXPECT_NEAR(comp->currentLocalTime().seconds(), 0.5, 1e-6);

    effect->setEffectExtendType(QZJWEffectTimeExtendTypeLoopBySpeed);
    effect->setSpeed(2.0f);
    // Looping by speed multiplies by the effect's own speed and wraps at the template's length:
    // 0.75 × 2 = 1.5, which wraps to 0.5. The track's speed does not enter.
    EXPECT_TRUE(comp->setCurrentCompTime(Orvane::Core::TimeUnit(0.75, 30.0)));
    EXPECT_NEAR(comp->currentLocalTime().seconds(), 0.5, 1e-6);
    // A value outside the extend types gives no template time, so the composition reports failure
    // instead of guessing a position.
    effect->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(9));
    EXPECT_FALSE(comp->setCurrentCompTime(Orvane::Core::TimeUnit(0.75, 30.0)));
}

TEST_F(QZAnimationEffectTest, JsonCarriesTheTemplate) {
    // An effect without a resource still writes "anim", as an empty object.
    QZAnimationEffectImpl bare(track, manager->animationComp());
    const rapidjson::Document written = QZEdit::Test::parse(jsonOf(bare));
    ASSERT_TRUE(written.HasMember("anim"));
    EXPECT_TRUE(written["anim"].IsObject());
    EXPECT_EQ(written["anim"].MemberCount(), 0u);
    EXPECT_EQ(written["base"]["type"].GetInt(), QZJWEffectTypeAnimation);

    const QZJWResource resource = animationResource(dir, "saved", animationConfig(0.5f));
    QZAnimationEffectImpl* effect = manager->addAnimation(resource, -1);
    ASSERT_NE(effect, nullptr);
    const std::string text = jsonOf(*effect);
    drawAt(0.0); // the manager makes its composition on the render thread
    ASSERT_NE(manager->animationComp(), nullptr);
    // Built from the saved text alone, so the resource path checked below can only have come from
    // the JSON.
    QZAnimationEffectImpl read(track, manager->animationComp(), QZEdit::Test::parse(text));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.resource()->resourcePath(), resource.resourcePath());
    // The layer is made on the render thread, at the prepare that takes the
    // template in.
    EXPECT_EQ(read.getRenderLayer(), nullptr);
    read.prepare(manager->animationComp());
    ASSERT_NE(read.getRenderLayer(), nullptr);
    EXPECT_EQ(read.getRenderLayer()->parentComp(), manager->animationComp());
    // Both effects load the same folder, yet each load has its own placeholder source.
    EXPECT_NE(read.getPlaceholderSource(), effect->getPlaceholderSource());
}

} // namespace
