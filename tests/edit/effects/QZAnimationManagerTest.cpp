/*
 * Checks the animation manager through the pixels it draws, the sources it registers with the
 * render manager and the JSON it writes. Templates of scale 0.5 and 1 tell the cases apart: the
 * corner pixel (20, 20) is black under the first and red under the second or the bare track.
 * Changes made by host calls reach the render side at a draw, so several tests draw once or twice
 * before looking for sources or compositions that should be gone. The later tests cover list
 * order, copies, and saving templates that cannot be loaded.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../EditJson.h"
#include "../tracks/EditPixelFixture.h"
#include "AnimationTemplate.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "edit/effects/QZAnimationManager.h"
#include "edit/model/QZEditManagerInternal.h"
#include "support/LogCapture.h"
#include "template/Config.h"

using namespace QZEdit;
using Orvane::Test::Rgba8;
using QZEdit::Test::animationConfig;
using QZEdit::Test::animationResource;
using QZEdit::Test::jsonOf;

namespace {

const Rgba8 kRed(255, 0, 0, 255);
const Rgba8 kBlack(0, 0, 0, 255);

// A red 32 × 32 track of 3 s in the middle of the 64 × 64 edit. A template
// whose placeholder is scaled by 0.5 shows the picture on the middle
// 16 × 16 of the track only; one at scale 1 shows all of it.
class QZAnimationManagerTest : public QZEdit::Test::EditPixelFixture {
protected:
    QZMediaTrackImpl* track = nullptr;
    QZJWResource half;
    QZJWResource whole;

    void SetUp() override {
        EditPixelFixture::SetUp();
        track = place(solid("red.png", 32, 32, kRed), 3.0);
        ASSERT_NE(track, nullptr);
        half = animationResource(dir, "half", animationConfig(0.5f));
        whole = animationResource(dir, "whole", animationConfig(1.0f));
        ASSERT_TRUE(half.isValid());
    }
    // Appends an animation and then places it. The error starts as FAILED, so finding NONE
    // afterwards proves that the call wrote it. The result is null if the track refused the
    // resource.
    QZAnimationEffectImpl* add(const QZJWResource& resource, double start, double duration) {
        QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
        auto* effect = dynamic_cast<QZAnimationEffectImpl*>(track->addAnimation(resource, duration, -1, &error));
        EXPECT_EQ(error, QZJW_ERROR_NONE);
        if (effect != nullptr) {
            effect->setStartTime(start);
        }
        return effect;
    }
    Orvane::Core::RenderManager* render() { return track->manager(); }
    // Returns the prefix under which the effect's current template registers its names; the tests
    // append a template's own key to it. It changes with the loaded template, so it has to be read
    // again after setResource.
    static std::string prefix(QZAnimationEffectImpl* effect) {
        auto* package = dynamic_cast<QZAnimationPackage*>(effect->package());
        return package != nullptr ? package->configObject()->prefix() : std::string();
    }
};

TEST_F(QZAnimationManagerTest, TheTemplateShowsTheTrackPictureWhileItPlays) {
    add(half, 0.0, 1.0);
    // The times go forwards and back, so a frame cannot depend on the one drawn before it.
    for (double t : {0.2, 0.9, 0.5}) {
        drawAt(t);
        EXPECT_TRUE(pixel(32, 32).near(kRed, 3)) << t << " " << pixel(32, 32);
        EXPECT_TRUE(pixel(20, 20).near(kBlack, 3)) << t << " " << pixel(20, 20);
        // The picture covers 24 to 40 on both axes, so this point lies inside it but off the
        // centre.
        EXPECT_TRUE(pixel(26, 37).near(kRed, 3)) << t << " " << pixel(26, 37);
    }
    // After the animation the track shows its own picture again.
    for (double t : {1.5, 0.5, 2.5}) {
        drawAt(t);
        const Rgba8 corner = t < 1.0 ? kBlack : kRed;
        EXPECT_TRUE(pixel(20, 20).near(corner, 3)) << t << " " << pixel(20, 20);
        EXPECT_TRUE(pixel(32, 32).near(kRed, 3)) << t << " " << pixel(32, 32);
    }
}

TEST_F(QZAnimationManagerTest, TheLaterOfTwoVisibleAnimationsPlays) {
    QZAnimationEffectImpl* first = add(whole, 0.0, 3.0);
    QZAnimationEffectImpl* second = add(half, 0.0, 1.0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both are visible at 0.5. The black corner shows that the half-size template, added last, is
    // the one drawn.
    drawAt(0.5);
    EXPECT_TRUE(pixel(20, 20).near(kBlack, 3)) << pixel(20, 20);
    // The second ended at 1.0, so the first takes over and its full-size picture reaches the
    // corner.
    drawAt(1.5);
    EXPECT_TRUE(pixel(20, 20).near(kRed, 3)) << pixel(20, 20);

    // Only the shown one asks for its placeholder's times.
    QZAnimationManager* manager = track->animationManager();
    std::map<std::string, std::vector<double>> times;
    manager->generateSourceTime(Orvane::Core::TimeUnit(0.5, 30.0), times);
    EXPECT_EQ(times.count(prefix(second) + "mk"), 1u);
    // The first is visible at 0.5 too, but it is covered and so must not ask for any times.
    EXPECT_EQ(times.count(prefix(first) + "mk"), 0u);

    // Past every animation, and for one of no length, the track shows itself.
    EXPECT_FALSE(manager->prepareForAnimation(Orvane::Core::TimeUnit(3.5, 30.0)));
    first->setDuration(0.0);
    // At 2.0 the second is over and the first now has no length, so nothing is left to play. At
    // 0.5 the second still is.
    EXPECT_FALSE(manager->prepareForAnimation(Orvane::Core::TimeUnit(2.0, 30.0)));
    EXPECT_TRUE(manager->prepareForAnimation(Orvane::Core::TimeUnit(0.5, 30.0)));
    // The prepare that succeeded was called outside a draw, so the test makes the matching clear
    // call itself.
    manager->clearLayer();
}

TEST_F(QZAnimationManagerTest, ThePlaceholderBecomesATextureSourceOfItsSize) {
    QZAnimationEffectImpl* effect = add(half, 0.0, 1.0);
    ASSERT_NE(effect, nullptr);
    // Taken before the template is replaced, because prefix answers for the current one.
    const std::string key = prefix(effect) + "ph";
    Orvane::Core::AVSource* source = render()->source(key);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source, effect->getPlaceholderSource());
    EXPECT_EQ(source->sourceType(), Orvane::Core::kAVSourceTypeTexture);
    // 64 × 64 is the placeholder's own size, not the track's 32 × 32.
    EXPECT_EQ(source->width(false), 64);
    EXPECT_EQ(source->height(false), 64);

    // A second template before a frame: after it only the second's names
    // stay registered.
    ASSERT_TRUE(effect->setResource(whole, nullptr));
    ASSERT_TRUE(effect->setResource(whole, nullptr));
    // The effect already answers with the new template here, while the old names are looked up
    // after the draw.
    const std::string second = prefix(effect);
    drawAt(0.5);
    EXPECT_EQ(render()->source(key), nullptr);
    EXPECT_NE(render()->source(second + "ph"), nullptr);
    size_t named = 0;
    for (const auto& entry : render()->allSources()) {
        // rfind with position 0 can match just at the start, which makes this a test for the
        // prefix.
        named += entry.first.rfind(second, 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(named, 2u); // the placeholder and the image under it
    EXPECT_TRUE(pixel(20, 20).near(kRed, 3)) << pixel(20, 20);
}

TEST_F(QZAnimationManagerTest, ASizeChangeBuildsANewCompositionAndDropsTheOldAtTheNextDraw) {
    add(half, 0.0, 1.0);
    drawAt(0.5);
    QZAnimationManager* manager = track->animationManager();
    // Key and name are copied as strings because the composition they belong to is gone when they
    // are looked up below.
    const std::string oldKey = manager->mainCompSourceId();
    const std::string oldName = manager->animationComp()->name();
    // The first composition and a rebuilt one use different key prefixes, so the key alone tells
    // which of them is in use.
    ASSERT_EQ(oldKey.rfind("a_man_", 0), 0u);

    QZJWAffine identity;
    identity.a = identity.d = 1.0f;
    identity.b = identity.c = identity.tx = identity.ty = 0.0f;
    // Cropping changes the track's size from 32 × 32 to 16 × 16, which the manager's composition
    // has to follow.
    track->setCropData(16, 16, identity);
    drawAt(0.5);
    const std::string newKey = manager->mainCompSourceId();
    EXPECT_EQ(newKey.rfind("anim_manager_", 0), 0u) << newKey;
    // The draw above switches to the new composition; this further one is needed before the old
    // source and comp are gone.
    drawAt(0.6);
    EXPECT_EQ(render()->source(oldKey), nullptr);
    EXPECT_EQ(render()->comp(oldName), nullptr);
    EXPECT_NE(render()->source(newKey), nullptr);
    // The picture, cropped to 16 × 16, still fills the middle of the track.
    EXPECT_TRUE(pixel(32, 32).near(kRed, 3)) << pixel(32, 32);
}

// The animation stage takes the picture the filters left: a filter laying
// 50 % blue over the red track reaches the placeholder.
TEST_F(QZAnimationManagerTest, AFiltersTintReachesThePlaceholder) {
    const std::string tint =
        R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[32,32],"comps":[{"name":"main","size":[32,32],)"
        R"("duration":30,"layers":[{"type":1,"uuid":"b","source":"b","range":[0,30],"transform":{"a":[0,0,0],)"
        R"("p":[0,0,0],"t":0.5}}]}],"assets":[{"key":"b","type":4,"name":"#0000FF","size":[32,32]}]})";
    const QZJWResource filter(QZJWResourceTypeFilter, Orvane::Test::writeTemplateFolder(dir, "tint", tint));
    QZJW_ERROR_CODE error = QZJW_ERROR_FAILED;
    ASSERT_NE(track->addFilter(filter, 3.0, -1, &error), nullptr);
    ASSERT_EQ(error, QZJW_ERROR_NONE);
    add(half, 0.0, 1.0);
    // Half of red 255 and half of blue 255 are 127.5 each, rounded to 128. The tolerance of 3
    // absorbs rounding on the way.
    const Rgba8 tinted(128, 0, 128, 255);
    drawAt(0.5);
    EXPECT_TRUE(pixel(32, 32).near(tinted, 3)) << pixel(32, 32);
    // Black rather than tinted: while the animation plays, the filtered picture appears inside the
    // placeholder and not behind it.
    EXPECT_TRUE(pixel(20, 20).near(kBlack, 3)) << pixel(20, 20);
    // The filter lasts 3 s and the animation 1 s, so at 1.5 the tint covers the whole track again.
    drawAt(1.5);
    EXPECT_TRUE(pixel(20, 20).near(tinted, 3)) << pixel(20, 20);
}

TEST_F(QZAnimationManagerTest, WrongResourcesAndEmptyListsChangeNothing) {
    const QZJWResource filter(QZJWResourceTypeFilter,
                              Orvane::Test::writeTemplateFolder(dir, "filter", Orvane::Test::templateConfig(2)));
    ASSERT_TRUE(filter.isValid());
    QZJW_ERROR_CODE error = QZJW_ERROR_NONE;
    EXPECT_EQ(track->addAnimation(filter, 1.0, -1, &error), nullptr);
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);

    QZAnimationEffectImpl* effect = add(half, 0.0, 1.0);
    ASSERT_NE(effect, nullptr);
    // Replacing a resource makes the same type check as adding one.
    EXPECT_FALSE(effect->setResource(filter, &error));
    EXPECT_EQ(error, QZJW_ERROR_WRONG_RESOURCE_TYPE);

    // A second manager on the same track has a list of its own, so it is empty although the track
    // has an animation.
    QZAnimationManager empty(track);
    EXPECT_EQ(jsonOf(empty), R"({"anims":[]})");
    EXPECT_FALSE(empty.prepareForAnimation(Orvane::Core::TimeUnit(0.5, 30.0)));
    EXPECT_FALSE(empty.removeAnimation("none"));
    // The cast names the overload that takes an effect; the one above takes an id.
    EXPECT_FALSE(empty.removeAnimation(static_cast<QZAnimationEffectImpl*>(nullptr)));
}

TEST_F(QZAnimationManagerTest, ListPositionsRemovalAndCopies) {
    QZAnimationManager* manager = track->animationManager();
    QZAnimationEffectImpl* a = manager->addAnimation(half, -1);
    QZAnimationEffectImpl* b = manager->addAnimation(whole, -1);
    QZAnimationEffectImpl* front = manager->addAnimation(half, 0);
    // The list grows as a; a, b; front, a, b; and the copy at position 2 lands between a and b.
    QZAnimationEffectImpl* middle = manager->addAnimationByCopy(b, 2);
    std::vector<QZJWAnimationEffect*> list;
    manager->getAnimations(list);
    EXPECT_EQ(list, (std::vector<QZJWAnimationEffect*>{front, a, middle, b}));
    EXPECT_NE(middle->uuid(), b->uuid());
    EXPECT_NE(middle->getPlaceholderSource(), b->getPlaceholderSource());
    EXPECT_EQ(manager->addAnimationByCopy(nullptr, 0), nullptr);

    EXPECT_TRUE(manager->removeAnimation(a));
    // The removed effect can still be asked for its id, because deletion waits for the next draw.
    // After the drawAt below, this pointer must not be used.
    EXPECT_EQ(manager->getAnimation(a->uuid()), nullptr);
    EXPECT_FALSE(manager->removeAnimation(a->uuid()));
    EXPECT_EQ(manager->numAnimations(), 3u);
    drawAt(0.5); // runs the deferred deletion

    // A copied track copies its animations with their own renders.
    std::unique_ptr<QZRenderTrackImpl> copy(track->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numAnimations(), 3u);
}

TEST_F(QZAnimationManagerTest, TheTrackDocumentKeepsItsAnimations) {
    QZAnimationEffectImpl* effect = add(half, 0.25, 1.0);
    ASSERT_NE(effect, nullptr);
    const std::string text = edit->internal()->toJsonString();
    // Makes sure the document holds an animation at all; otherwise the comparison below could
    // succeed on a track without any.
    ASSERT_NE(text.find("\"va_eff\":{\"anims\":[{\"base\""), std::string::npos) << text;

    std::unique_ptr<QZEditManagerInternal> reread(new QZEditManagerInternal(QZJWOptions(64, 64, 30), text, false, 0, -1));
    // Equal text means that ids, times and the resource path all came through the reading
    // unchanged.
    EXPECT_EQ(reread->toJsonString(), text);

    // A template that is gone keeps its entry through a save.
    const std::string away = QZEdit::Test::parse(text).IsObject() ? text : std::string();
    std::string moved = away;
    const std::string folder = dir.file("half");
    const size_t at = moved.find(folder);
    // Needed before the replace, since std::string::replace throws when the position is past the
    // end.
    ASSERT_NE(at, std::string::npos);
    // Renaming the folder in the text stands for a template deleted since the save: "gone" was
    // never written to disk.
    moved.replace(at, folder.size(), dir.file("gone"));
    Orvane::Test::LogCapture quiet;
    std::unique_ptr<QZEditManagerInternal> lost(new QZEditManagerInternal(QZJWOptions(64, 64, 30), moved, false, 0, -1));
    EXPECT_NE(lost->toJsonString().find(dir.file("gone")), std::string::npos);
}

TEST_F(QZAnimationManagerTest, BadListsAreSkippedAndUnusablePacksKept) {
    const std::string filter =
        Orvane::Test::writeTemplateFolder(dir, "filter", Orvane::Test::templateConfig(2));
    // kept is the number of entries the list must hold after loading. Entries that are not
    // objects, or whose members have the wrong type, count as nothing.
    struct Case {
        std::string text;
        size_t kept;
    } cases[] = {
        {R"({"anims":7})", 0},
        {R"({"anims":[1,"x",null,[]]})", 0},
        {R"({"anims":[{"base":3,"anim":[]}]})", 0},
        {R"({"anims":[{"anim":{"pack":7}}]})", 0},
        {R"([])", 0},
        // A filter's template where an animation's belongs: kept as written.
        {R"({"anims":[{"anim":{"pack":{"type":9,"w":64,"h":64,"path":")" + filter + R"(","ext":{}}}}]})", 1},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case, so the count cannot include entries from an earlier one.
        QZAnimationManager manager(track);
        {
            Orvane::Test::LogCapture quiet;
            manager.loadFromJson(QZEdit::Test::parse(c.text));
        }
        EXPECT_EQ(manager.numAnimations(), c.kept) << c.text;
        if (c.kept > 0) {
            EXPECT_NE(jsonOf(manager).find(filter), std::string::npos);
            // A kept entry is there to be saved again and is not played.
            EXPECT_FALSE(manager.prepareForAnimation(Orvane::Core::TimeUnit(0.0, 30.0)));
        }
    }
}

} // namespace
