// The effect wrappers: kinds, fresh lookups by id, timing as the host sees
// it, resources and their custom attributes, and neutral answers once the
// effect, its track or the whole edit is gone.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../edit/effects/TextEffectTemplates.h"
#include "../edit/resources/TemplateFolder.h"
#include "TrackKindFixture.h"
#include "edit/model/QZJWTrack.h"
#include "host/QZAnimationEffect.h"
#include "host/QZEffect.h"
#include "host/QZFilterEffect.h"
#include "host/QZGenericEffect.h"
#include "host/QZTextAnimationEffect.h"
#include "host/QZTrackAnimationEffect.h"
#include "host/QZVideoEffect.h"
#include "support/LogCapture.h"

namespace Orvane {
namespace Test {
namespace {

// Module types of template folders: a filter, a sticker.
constexpr int kFilterModule = 2;
// Gives a template folder of the wrong kind, which a filter has to refuse.
constexpr int kStickerModule = 66;

// Tests add effects straight to the engine's media track, wrap them as the host would see them,
// then change one side and read the other. The wrappers are reached through the link, so they can
// be questioned after the effect, the track or the manager is gone.
class QZEffectTest : public TrackKindFixture {
protected:
    void SetUp() override {
        TrackKindFixture::SetUp();
        // Looked up again at each SetUp, because GoneEffectsAnswerNeutralValues rebuilds the edit
        // within one test and a pointer from the edit before would dangle.
        media = firstMediaEngineTrack();
        ASSERT_NE(media, nullptr);
    }

    std::shared_ptr<QZEffect> wrap(QZEdit::QZJWBaseEffect* effect) {
        // Named so that it lasts to the end of the function and spans effectWith; a temporary
        // would end at its own semicolon, before the raw effect pointer is used.
        QZEditLink::Use use = QZEditLink::use(link);
        return QZEffect::effectWith(link, effect);
    }

    // The counter gives each folder its own name (t0, t1 and so on), so a second template in one
    // test does not overwrite the first.
    std::string folder(int moduleType) {
        return writeTemplateFolder(dir, "t" + std::to_string(folders++), templateConfig(moduleType));
    }

    QZEdit::QZJWFilterEffect* addFilter() {
        return media->addFilter(QZEdit::QZJWResource(QZEdit::QZJWResourceTypeFilter, folder(kFilterModule)),
                                1.0, -1, nullptr);
    }

    std::shared_ptr<QZFilterEffect> filterWrapper() {
        QZEdit::QZJWFilterEffect* filter = addFilter();
        EXPECT_NE(filter, nullptr);
        // The cast gives null when the wrapper is of another kind, which callers catch with
        // ASSERT_NE. The EXPECT above cannot stop this function, as gtest's ASSERT macros need a
        // void return type.
        return std::dynamic_pointer_cast<QZFilterEffect>(wrap(filter));
    }

    std::shared_ptr<QZGenericEffect> blurWrapper() {
        QZEdit::QZJWGenericEffect* blur =
            media->addGenericEffect(QZEdit::QZJWGenericEffectTypeGaussianBlur, 1.0, -1, nullptr);
        EXPECT_NE(blur, nullptr);
        return std::dynamic_pointer_cast<QZGenericEffect>(wrap(blur));
    }

    // The answers of wrappers whose effect is gone; setters change nothing.
    static void expectGone(QZFilterEffect& filter, QZGenericEffect& generic) {
        // The setters run first, with values unlike the neutral answers: speed is set to 3 and
        // must read 1, follow type is set to 0 and must read 1. A setter that still stored its
        // value would therefore be noticed.
        for (QZEffect* effect : {static_cast<QZEffect*>(&filter), static_cast<QZEffect*>(&generic)}) {
            effect->setDuration(4.0);
            effect->setSpeed(3.0);
            effect->setFollowType(0);
            EXPECT_EQ(effect->followType(), 1u);
            EXPECT_EQ(effect->extendType(), 2u);
            EXPECT_EQ(effect->speed(), 1.0);
            EXPECT_EQ(effect->durationOfOneCycle(), 1.0);
            EXPECT_EQ(effect->duration(), 0.0);
            EXPECT_EQ(effect->type(), 0u);
            EXPECT_EQ(effect->startTime(), 0.0);
            EXPECT_EQ(effect->followOffsetTime(), 0.0);
        }
        // Added first, so the empty answers below also show that the addition was dropped.
        filter.addResourceCustomAttribute("k", "v");
        EXPECT_FALSE(filter.resourcePath().has_value());
        EXPECT_TRUE(filter.resourceCustomAttributes().empty());
        EXPECT_FALSE(filter.getResourceCustomAttributeForKey("k").has_value());
        EXPECT_EQ(filter.resourceDuration(), 0.0);
        EXPECT_EQ(filter.alpha(), 1.0f);
        EXPECT_EQ(generic.genericEffectType(), 4u);
        EXPECT_FALSE(generic.getAttributes().has_value());
        EXPECT_FALSE(generic.getAttributeValue("radius").has_value());
        EXPECT_FALSE(generic.setAttributeFloat("radius", 1.0f));
    }

    QZEdit::QZJWRenderTrack* media = nullptr;
    int folders = 0;
};

TEST_F(QZEffectTest, WrapsEachKindAndFindsItAgainById) {
    std::shared_ptr<QZGenericEffect> blur = blurWrapper();
    std::shared_ptr<QZFilterEffect> filter = filterWrapper();
    ASSERT_NE(blur, nullptr);
    ASSERT_NE(filter, nullptr);
    // No effect gives no wrapper, so a failed engine call can be passed straight to wrap.
    EXPECT_EQ(wrap(nullptr), nullptr);
    EXPECT_EQ(blur->type(), 8u);
    EXPECT_EQ(filter->type(), 4u);
    EXPECT_EQ(blur->trackId(), media->trackId());
    EXPECT_EQ(blur->compositeId(), engine()->uuid());
    EXPECT_DOUBLE_EQ(blur->duration(), 1.0);

    // Equality is by effect id; a second wrapper sees the first one's changes.
    std::shared_ptr<QZEffect> again = wrap(media->getGenericEffect(blur->effectId()));
    EXPECT_TRUE(*again == *blur);
    EXPECT_FALSE(*again == *filter);
    // The changes go in through one wrapper and are read through the other, which shows that the
    // values live with the effect and not in the wrapper.
    again->setDuration(3.0);
    again->setSpeed(2.0);
    again->setExtendType(1);
    EXPECT_DOUBLE_EQ(blur->duration(), 3.0);
    EXPECT_DOUBLE_EQ(blur->speed(), 2.0);
    EXPECT_EQ(blur->extendType(), 1u);

    // A wrapper readdressed to another kind's effect finds nothing: each
    // kind looks in its own list.
    std::shared_ptr<QZEffect> readdressed = wrap(media->getFilter(filter->effectId()));
    readdressed->setEffectId(blur->effectId());
    // Type 0 is the same answer a removed effect gives, as expectGone checks.
    EXPECT_EQ(readdressed->type(), 0u);
}

TEST_F(QZEffectTest, StartTimeCountsFromTheContentStartWhateverTheFollowType) {
    // The track's length is fixed at 10 s because the start of an effect that follows the track's
    // end is counted back from it.
    media->setDuration(10.0);
    ASSERT_DOUBLE_EQ(media->trackDuration(), 10.0);
    std::shared_ptr<QZGenericEffect> effect = blurWrapper();
    ASSERT_NE(effect, nullptr);
    struct Case {
        uint64_t follow;
        double expectedStart;
        double expectedOffset;
    };
    // Stored start 1, duration 2, track of 10 s at speed 1.
    const Case cases[] = {
        {0, 1.0, 1.0}, // absolute, with no offset
        {1, 1.0, 1.0}, // from the content's start
        {2, 7.0, 1.0}, // ends 1 s before the track's end: starts at 10 - 1 - 2
        {3, 0.0, 0.0}, // the whole track
    };
    // One effect goes through all rows, with offset 1 and duration 2 set after each change of
    // type. In the whole-track row both answers are 0 although an offset of 1 was just set.
    for (const Case& c : cases) {
        effect->setFollowType(c.follow);
        effect->setFollowOffsetTime(1.0);
        effect->setDuration(2.0);
        EXPECT_EQ(effect->followType(), c.follow);
        EXPECT_DOUBLE_EQ(effect->startTime(), c.expectedStart) << "follow " << c.follow;
        EXPECT_DOUBLE_EQ(effect->followOffsetTime(), c.expectedOffset) << "follow " << c.follow;
    }
}

TEST_F(QZEffectTest, GoneEffectsAnswerNeutralValues) {
    struct Case {
        const char* name;
        // An ASSERT inside one of these lambdas returns from the lambda alone; the row then goes
        // on to expectGone with the failure recorded.
        std::function<void(const QZEffect&, const QZEffect&)> remove;
    };
    const Case cases[] = {
        {"effects removed",
         [this](const QZEffect& filter, const QZEffect& generic) {
             ASSERT_TRUE(media->removeFilter(filter.effectId()));
             ASSERT_TRUE(media->removeGenericEffect(generic.effectId()));
         }},
        {"track deleted",
         [this](const QZEffect&, const QZEffect&) {
             engine()->deleteTrack(media->trackId());
             ASSERT_TRUE(manager->seek(0.0f)); // the deletion happens at the next draw
         }},
        {"edit stopped", [this](const QZEffect&, const QZEffect&) { ASSERT_TRUE(manager->stop()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a whole edit, since the last one stops it and all of them drop the
        // manager. The first TearDown here ends the set-up gtest made, and gtest's own TearDown at
        // the end pairs with the last SetUp.
        TearDown();
        SetUp();
        std::shared_ptr<QZFilterEffect> filter = filterWrapper();
        std::shared_ptr<QZGenericEffect> generic = blurWrapper();
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(generic, nullptr);
        c.remove(*filter, *generic);
        // Checked while the manager still exists, and again below without it, as the two states
        // can fail in different ways.
        expectGone(*filter, *generic);
        manager.reset(); // the wrappers outlive their manager
        expectGone(*filter, *generic);
    }
}

TEST_F(QZEffectTest, TextAnimationIsFoundOnTextTracksOnly) {
    auto* text = dynamic_cast<QZEdit::QZJWTextTrack*>(engine()->createTextTrack(2.0, nullptr));
    ASSERT_NE(text, nullptr);
    QZEdit::QZJWTextAnimationEffect* animation = text->addTextAnimation(
        QZEdit::Test::textAnimationResource(
            dir, "anim", QZEdit::Test::textAnimationConfig(10, QZEdit::Test::frameCounterAnimator(10))),
        1.0, -1, nullptr);
    ASSERT_NE(animation, nullptr);
    std::shared_ptr<QZEffect> wrapper = wrap(animation);
    // This points into the object that wrapper owns, so wrapper has to stay alive, and the
    // setTrackId below readdresses textAnimation too.
    auto* textAnimation = dynamic_cast<QZTextAnimationEffect*>(wrapper.get());
    ASSERT_NE(textAnimation, nullptr);
    EXPECT_EQ(wrapper->type(), 3u);
    // The length comes from the resource and differs from the 1.0 passed when the animation was
    // added.
    EXPECT_DOUBLE_EQ(textAnimation->resourceDuration(), 0.5);

    // The same id addressed on a media track finds nothing.
    wrapper->setTrackId(media->trackId());
    EXPECT_EQ(wrapper->type(), 0u);
    EXPECT_FALSE(textAnimation->resourcePath().has_value());
}

TEST_F(QZEffectTest, SetResourceTakesOnlyTheKindsTemplates) {
    std::shared_ptr<QZFilterEffect> filter = filterWrapper();
    ASSERT_NE(filter, nullptr);
    // A copy taken before the refused calls, so the comparison below proves that they left the old
    // resource in place.
    const std::optional<std::string> before = filter->resourcePath();
    ASSERT_TRUE(before.has_value());
    // This folder exists and holds a template, so the refusal is about its kind; the next line
    // covers a path with nothing there.
    EXPECT_FALSE(filter->setResource(folder(kStickerModule)));
    EXPECT_FALSE(filter->setResource(dir.file("missing")));
    EXPECT_EQ(filter->resourcePath(), before);

    const std::string next = folder(kFilterModule);
    EXPECT_TRUE(filter->setResource(next));
    EXPECT_EQ(filter->resourcePath(), next);
    EXPECT_DOUBLE_EQ(filter->resourceDuration(), 1.0); // two frames at 2 fps

    // Unlike the 1.0 that a wrapper without an effect answers, so reading 0.25 back shows that the
    // effect was reached.
    filter->setAlpha(0.25f);
    EXPECT_FLOAT_EQ(filter->alpha(), 0.25f);
}

TEST_F(QZEffectTest, CustomAttributesRoundTripAsStrings) {
    std::shared_ptr<QZFilterEffect> filter = filterWrapper();
    ASSERT_NE(filter, nullptr);
    filter->addResourceCustomAttribute("name", "warm");
    // A number written as text must come back as text.
    filter->addResourceCustomAttribute("shop", "7");
    EXPECT_EQ(filter->getResourceCustomAttributeForKey("name"), std::string("warm"));
    EXPECT_FALSE(filter->getResourceCustomAttributeForKey("unknown").has_value());
    filter->removeResourceCustomAttribute("shop");
    // Comparing the whole map shows that "shop" is gone and that nothing else was added or lost.
    EXPECT_EQ(filter->resourceCustomAttributes(), (std::map<std::string, std::string>{{"name", "warm"}}));

    const std::map<std::string, std::string> set{{"a", "1"}, {"b", "two"}};
    // Setting a map replaces the old one and does not merge with it: "name" must be missing from
    // the result.
    filter->setResourceCustomAttributes(set);
    EXPECT_EQ(filter->resourceCustomAttributes(), set);
    // A second wrapper reads the same attributes: they live with the effect.
    std::shared_ptr<QZEffect> again = wrap(media->getFilter(filter->effectId()));
    // A cast to a reference throws on the wrong kind, so a bad wrapper fails the test here and is
    // not dereferenced as null.
    EXPECT_EQ(dynamic_cast<QZFilterEffect&>(*again).resourceCustomAttributes(), set);

    filter->setResourceCustomAttributes(std::map<std::string, std::string>());
    EXPECT_TRUE(filter->resourceCustomAttributes().empty());
    // Filled again so that nullopt has something to clear; an empty map and no map must have the
    // same effect.
    filter->setResourceCustomAttributes(set);
    filter->setResourceCustomAttributes(std::nullopt);
    EXPECT_TRUE(filter->resourceCustomAttributes().empty());
}

// These wrappers make sense only around an existing effect, so a create without one gives null and
// logs which class refused.
TEST_F(QZEffectTest, RefusesCreationWithoutEffect) {
    struct Case {
        const char* name;
        // The create functions return pointers of different types, so each is wrapped in a lambda
        // that answers yes or no, and one table can hold them all.
        std::function<bool()> refused;
    };
    const Case cases[] = {
        {"QZEffect", [] { return QZEffect::create() == nullptr; }},
        {"QZFilterEffect", [] { return QZFilterEffect::create() == nullptr; }},
        {"QZAnimationEffect", [] { return QZAnimationEffect::create() == nullptr; }},
        {"QZVideoEffect", [] { return QZVideoEffect::create() == nullptr; }},
        {"QZTextAnimationEffect", [] { return QZTextAnimationEffect::create() == nullptr; }},
        {"QZTrackAnimationEffect", [] { return QZTrackAnimationEffect::create() == nullptr; }},
        {"QZGenericEffect", [] { return QZGenericEffect::create() == nullptr; }},
    };
    for (const Case& c : cases) {
        // Started anew for each row, so the message found has to come from this class's create.
        LogCapture capture;
        EXPECT_TRUE(c.refused()) << c.name;
        EXPECT_NE(capture.stop().find(std::string(c.name) + " init error: Required parameter missing"),
                  std::string::npos)
            << c.name;
    }
}

} // namespace
} // namespace Test
} // namespace Orvane
