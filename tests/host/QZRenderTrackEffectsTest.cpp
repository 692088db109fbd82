// The render track's effect lists: adds from template folders and built-in
// kinds, copies, removal, listing, and what text tracks, wrong package
// kinds and gone tracks answer (the lists' neutral answers are with the
// placement's in QZRenderTrackTest).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../edit/effects/AnimationTemplate.h"
#include "../edit/effects/VideoEffectTemplate.h"
#include "../edit/resources/TemplateFolder.h"
#include "QZRenderTrackFixture.h"
#include "host/QZAnimationEffect.h"
#include "host/QZFilterEffect.h"
#include "host/QZGenericEffect.h"
#include "host/QZTrackAnimationEffect.h"
#include "host/QZVideoEffect.h"

namespace Orvane {
namespace Test {
namespace {

// The numbers are the kinds that `addGenericEffect` and `getGenericEffectsForType` take.
constexpr uint64_t kBlur = 2;
// The 32-bit comparison test looks this kind up as 1 + 2^32. The low 32 bits of that are 1, so the
// chroma key effect must still be found.
constexpr uint64_t kChromaKey = 1;
// Never added to a track here, so it serves as a kind with no matches.
constexpr uint64_t kTrackMatte = 5;

// Gives each test one package folder of each kind, and one routine that puts any effect list
// through the same steps.
class QZRenderTrackEffectsTest : public QZRenderTrackFixture {
protected:
    void SetUp() override {
        QZRenderTrackFixture::SetUp();
        // `writeTemplateFolder` returns the folder's path, while for the animation and video
        // effect resources the path is built from the same name with `dir.file`.
        filter = writeTemplateFolder(dir, "filter", templateConfig(2));
        QZEdit::Test::animationResource(dir, "animation", QZEdit::Test::animationConfig(1.0f));
        animation = dir.file("animation");
        QZEdit::Test::videoEffectResource(dir, "video", QZEdit::Test::videoEffectConfig(64, 0));
        video = dir.file("video");
        trackAnimation =
            writeTemplateFolder(dir, "slide", trackAnimationConfig(64, 64, 20, 2, 0, R"([{"p":[0,0]}])"));
    }

    // A list with no value and an empty list both come out as an empty vector, so a test that
    // cares about the difference must check `has_value()` itself.
    template <class Effect>
    static std::vector<std::string> ids(const std::optional<std::vector<std::shared_ptr<Effect>>>& list) {
        std::vector<std::string> out;
        if (list) {
            for (const auto& effect : *list) {
                out.push_back(effect->effectId());
            }
        }
        return out;
    }

    // One list's four operations on a media track: an add, a copy in front
    // with a new id, the list in order, and a removal.
    template <class Effect>
    void
    expectListOperations(const char* what, const std::function<std::shared_ptr<Effect>()>& add,
                         const std::function<std::shared_ptr<Effect>(const std::shared_ptr<Effect>&)>& copy,
                         const std::function<void(const std::string&)>& remove,
                         const std::function<std::optional<std::vector<std::shared_ptr<Effect>>>()>& list) {
        // Adds the list's name to any failure below; without it the calls for the different effect
        // types would be hard to tell apart.
        SCOPED_TRACE(what);
        // A live track with no effects must answer with an empty list, not with no value, which is
        // the answer of a gone track.
        ASSERT_TRUE(list().has_value());
        EXPECT_TRUE(list()->empty());
        std::shared_ptr<Effect> added = add();
        ASSERT_NE(added, nullptr);
        std::vector<std::string> expected{added->effectId()};
        // An empty function means that the list has no copy operation, and the copy steps are
        // skipped.
        if (copy) {
            std::shared_ptr<Effect> copied = copy(added);
            ASSERT_NE(copied, nullptr);
            EXPECT_NE(copied->effectId(), added->effectId());
            // Wrappers are equal only if they stand for the same effect, so a copy must differ
            // from its source although it was made from it.
            EXPECT_FALSE(*copied == *added);
            // The callers copy to index 0, so the copy is expected before the original: the list
            // becomes copy, added.
            expected.insert(expected.begin(), copied->effectId());
        }
        EXPECT_EQ(ids(list()), expected);
        // Removing an unknown id must leave the list alone.
        remove("no such effect");
        EXPECT_EQ(ids(list()), expected);
        remove(added->effectId());
        // The added effect is last in both cases, so dropping the last entry matches its removal.
        // With a copy, one id is left; without one, the list is empty again.
        expected.pop_back();
        EXPECT_EQ(ids(list()), expected);
    }

    std::string filter;
    std::string animation;
    std::string video;
    std::string trackAnimation;
};

TEST_F(QZRenderTrackEffectsTest, EachListAddsCopiesListsAndRemoves) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // The lambdas capture this reference, which stays valid because `track` holds the object for
    // the whole test.
    QZRenderTrack& t = *track;
    // The effect type is written out because it cannot be deduced from lambdas passed as
    // `std::function` parameters. All five lists share one track, so each list must also still be
    // empty after the others have been used.
    expectListOperations<QZFilterEffect>(
        "filters", [&] { return t.addFilter(filter, -1); },
        [&](const std::shared_ptr<QZFilterEffect>& e) { return t.addFilterByCopy(e, 0); },
        [&](const std::string& id) { t.removeFilter(id); }, [&] { return t.getFilters(); });
    expectListOperations<QZAnimationEffect>(
        "animations", [&] { return t.addAnimation(animation, -1); },
        [&](const std::shared_ptr<QZAnimationEffect>& e) { return t.addAnimationByCopy(e, 0); },
        [&](const std::string& id) { t.removeAnimation(id); }, [&] { return t.getAnimations(); });
    expectListOperations<QZVideoEffect>(
        "video effects", [&] { return t.addVideoEffect(video, -1); },
        [&](const std::shared_ptr<QZVideoEffect>& e) { return t.addVideoEffectByCopy(e, 0); },
        [&](const std::string& id) { t.removeVideoEffect(id); }, [&] { return t.getVideoEffects(); });
    expectListOperations<QZGenericEffect>(
        "generic effects", [&] { return t.addGenericEffect(kBlur, -1); },
        [&](const std::shared_ptr<QZGenericEffect>& e) { return t.addGenericEffectByCopy(e, 0); },
        [&](const std::string& id) { t.removeGenericEffect(id); }, [&] { return t.getGenericEffects(); });
    // Passing null gives an empty `copy` function, so only adding, listing and removing are tested
    // for track animations.
    expectListOperations<QZTrackAnimationEffect>(
        "track animations", [&] { return t.addTrackAnimation(trackAnimation, -1); }, nullptr,
        [&](const std::string& id) { t.removeTrackAnimation(id); }, [&] { return t.getTrackAnimations(); });
}

TEST_F(QZRenderTrackEffectsTest, AnEffectTakesItsPackagesLengthAndGenericOnesThreeSeconds) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    std::shared_ptr<QZFilterEffect> made = track->addFilter(filter, 0);
    ASSERT_NE(made, nullptr);
    // The expected length is read from the same package folder, so this holds whatever length the
    // template configuration gives.
    EXPECT_DOUBLE_EQ(made->duration(),
                     QZEdit::QZJWResource(QZEdit::QZJWResourceTypeFilter, filter).duration());
    std::shared_ptr<QZGenericEffect> blur = track->addGenericEffect(kBlur, -1);
    ASSERT_NE(blur, nullptr);
    EXPECT_DOUBLE_EQ(blur->duration(), 3.0);
}

TEST_F(QZRenderTrackEffectsTest, GenericEffectsListByKindInListOrder) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    // Index -1 adds at the end, so the list order is the order of these three calls. The chroma
    // key sits between the two blurs to show that the lookup by kind skips it and keeps the order
    // of the rest.
    std::shared_ptr<QZGenericEffect> blur = track->addGenericEffect(kBlur, -1);
    std::shared_ptr<QZGenericEffect> key = track->addGenericEffect(kChromaKey, -1);
    std::shared_ptr<QZGenericEffect> blur2 = track->addGenericEffect(kBlur, -1);
    ASSERT_NE(blur, nullptr);
    ASSERT_NE(key, nullptr);
    ASSERT_NE(blur2, nullptr);
    EXPECT_EQ(ids(track->getGenericEffects()),
              (std::vector<std::string>{blur->effectId(), key->effectId(), blur2->effectId()}));
    EXPECT_EQ(ids(track->getGenericEffectsForType(kBlur)),
              (std::vector<std::string>{blur->effectId(), blur2->effectId()}));
    // Compared as 32-bit kinds.
    EXPECT_EQ(ids(track->getGenericEffectsForType(kChromaKey + (uint64_t{1} << 32))),
              (std::vector<std::string>{key->effectId()}));
    // No match on a live track gives an empty list rather than no value.
    const auto none = track->getGenericEffectsForType(kTrackMatte);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(QZRenderTrackEffectsTest, TextTracksTakeOnlyTrackAnimations) {
    std::shared_ptr<QZRenderTrack> track = text();
    std::shared_ptr<QZRenderTrack> picture = media();
    ASSERT_NE(track, nullptr);
    ASSERT_NE(picture, nullptr);
    // The same folder works on a media track, so the refusals below come from the kind of track
    // and not from a bad package. The result also gives the copy test a live source.
    std::shared_ptr<QZFilterEffect> pictureFilter = picture->addFilter(filter, -1);
    ASSERT_NE(pictureFilter, nullptr);

    EXPECT_EQ(track->addFilter(filter, -1), nullptr);
    EXPECT_EQ(track->addFilterByCopy(pictureFilter, -1), nullptr);
    EXPECT_EQ(track->addAnimation(animation, -1), nullptr);
    EXPECT_EQ(track->addVideoEffect(video, -1), nullptr);
    EXPECT_EQ(track->addGenericEffect(kBlur, -1), nullptr);
    // The one kind of effect that a text track accepts, so the list below holds exactly this one.
    EXPECT_NE(track->addTrackAnimation(trackAnimation, -1), nullptr);
    EXPECT_EQ(track->getTrackAnimations()->size(), 1u);
    // The filter list exists for a text track too; it just stays empty.
    EXPECT_TRUE(track->getFilters()->empty());
}

TEST_F(QZRenderTrackEffectsTest, RefusesPackagesOfAnotherKindOrMissing) {
    std::shared_ptr<QZRenderTrack> track = media();
    ASSERT_NE(track, nullptr);
    const std::string missing = dir.file("missing");
    // Each case makes its call only when the loop runs it, and the name tells which refusal
    // failed. The lambdas capture `track` and `missing` by reference, so both must outlive the
    // loop.
    struct Case {
        const char* what;
        std::function<bool()> refused;
    } cases[] = {
        {"an animation folder as filter", [&] { return track->addFilter(animation, -1) == nullptr; }},
        {"a filter folder as animation", [&] { return track->addAnimation(filter, -1) == nullptr; }},
        {"a filter folder as video effect", [&] { return track->addVideoEffect(filter, -1) == nullptr; }},
        {"a filter folder as track animation",
         [&] { return track->addTrackAnimation(filter, -1) == nullptr; }},
        {"a missing folder", [&] { return track->addFilter(missing, -1) == nullptr; }},
        {"an empty path", [&] { return track->addVideoEffect("", -1) == nullptr; }},
        {"no effect to copy", [&] { return track->addFilterByCopy(nullptr, -1) == nullptr; }},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.refused()) << c.what;
    }
    // A null answer alone would not show that nothing was added, so the four lists that were tried
    // are checked as well.
    EXPECT_TRUE(track->getFilters()->empty());
    EXPECT_TRUE(track->getAnimations()->empty());
    EXPECT_TRUE(track->getVideoEffects()->empty());
    EXPECT_TRUE(track->getTrackAnimations()->empty());
}

TEST_F(QZRenderTrackEffectsTest, NothingIsAddedToOrCopiedFromAGoneTrack) {
    std::shared_ptr<QZRenderTrack> track = media("track_0");
    std::shared_ptr<QZRenderTrack> other = media("track_1");
    ASSERT_NE(track, nullptr);
    ASSERT_NE(other, nullptr);
    // Each track gets one effect, so copying can be tried both ways: from the gone track to the
    // live one, and from the live one to the gone one.
    std::shared_ptr<QZGenericEffect> blur = track->addGenericEffect(kBlur, -1);
    std::shared_ptr<QZFilterEffect> made = other->addFilter(filter, -1);
    ASSERT_NE(blur, nullptr);
    ASSERT_NE(made, nullptr);
    // Both effects must exist before this point, since a gone track refuses to add any. The
    // wrappers `track` and `blur` are kept and used afterwards.
    makeGone(*track, Gone::Deleted);
    // The effect went with its track.
    EXPECT_EQ(other->addGenericEffectByCopy(blur, -1), nullptr);
    EXPECT_EQ(track->addFilter(filter, -1), nullptr);
    EXPECT_EQ(track->addFilterByCopy(made, -1), nullptr);
    EXPECT_EQ(track->addTrackAnimation(trackAnimation, -1), nullptr);
    // The refused copy left nothing behind. The live track's own filter does not count here,
    // because it is in a different list.
    EXPECT_EQ(other->getGenericEffects()->size(), 0u);
}

} // namespace
} // namespace Test
} // namespace Orvane
