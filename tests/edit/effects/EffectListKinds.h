/*
 * Lets one typed test body drive five kinds of effect through the same set of calls. ListFixture
 * places the row's picture as a track and then calls prepare, which makes the templates or files
 * that the row keeps as members; edit and add use those members, so prepare has to come first. The
 * calls edit, ids, remove and count go through the track, while add, addRefused, addCopyOfNothing
 * and list work on the kind's manager directly. Static members give the picture, the pacing and
 * the JSON key.
 */
#pragma once

// The five effect lists of a render track as rows for typed tests: what
// each list's tests need to make, refuse, copy, edit and count its effects.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

#include "../resources/TemplateFolder.h"
#include "../tracks/EditPixelFixture.h"
#include "AnimationTemplate.h"
#include "VideoEffectTemplate.h"
#include "edit/effects/QZAnimationEffectImpl.h"
#include "edit/effects/QZAnimationManager.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "edit/effects/QZFilterManager.h"
#include "edit/effects/QZGenericEffectManager.h"
#include "edit/effects/QZTrackAnimationManager.h"
#include "edit/effects/QZVideoEffectImpl.h"
#include "edit/effects/QZVideoEffectManager.h"
#include "edit/tracks/QZMediaTrackImpl.h"
#include "support/LogCapture.h"
#include "support/media/ScopedTempDir.h"
#include "support/media/TestImage.h"

namespace QZEdit {
namespace Test {
namespace EffectLists {

using Orvane::Test::Rgba8;
using Orvane::Test::ScopedTempDir;

// A kind's row: the track picture, how the host paces its edits, and its
// edits. The host waits before edit i until framesBefore(i) frames are
// drawn and rests pauseMs after it; the render thread draws at least
// minFrames frames and on until the host is done. After each edit the list is
// cut by its first and last effect when it holds more than `cap`, and the
// project is written out every jsonEvery edits.
struct Pacing {
    int edits;
    int pauseMs;
    int minFrames;
    // Where an edit adds an effect and its copy, cutting two keeps the list from growing: at a cap
    // of 4, a list of 4 becomes 6 and is cut back to 4.
    size_t cap;
    int jsonEvery;
};

// A solid, square picture: ListFixture passes size as both width and height. The name is the file
// name it is written under.
struct TrackPicture {
    const char* name;
    int size;
    Rgba8 colour;
    double duration;
};

// Returns the ids in the order of the list. They are copies, so they stay usable after an effect
// has been removed, which the pointers need not.
template <class Public> inline std::vector<std::string> uuidsOf(const std::vector<Public*>& effects) {
    std::vector<std::string> ids;
    for (Public* effect : effects) {
        ids.push_back(effect->uuid());
    }
    return ids;
}

// The colour text is put into the JSON as the name of the solid asset without escaping, so it must
// not contain quotes or backslashes.
inline std::string tintConfig(const char* colour) {
    return std::string(
               R"({"type":1,"mod_type":2,"main":"main","fps":30,"size":[32,32],"comps":[{"name":"main",)"
               R"("size":[32,32],"duration":30,"layers":[{"type":1,"uuid":"s","source":"s","range":[0,0,30]}]}],)"
               R"("assets":[{"key":"s","type":4,"name":")") +
           colour + R"(","size":[32,32]}]})";
}

// Adds, re-sources, fades, copies and removes filters.
struct FilterList {
    static TrackPicture track() { return {"green.png", 64, Rgba8(0, 255, 0, 255), 10.0}; }
#if defined(__SANITIZE_THREAD__)
    // The thread checker slows each new template's program builds tenfold.
    static constexpr Pacing kPacing{30, 0, 200, 4, 1};
#else
    static constexpr Pacing kPacing{200, 0, 200, 4, 1};
#endif
    // Edits spread over the first hundred frames or more, so that deletions
    // keep pace.
    static int framesBefore(int i) {
        // Integer division spreads the edits evenly whichever pacing is compiled in: with 200
        // edits the last one waits for 199 * 100 / 200 = 99 frames, with 30 for 29 * 100 / 30 =
        // 96. Both stay below minFrames.
        return i * 100 / kPacing.edits;
    }

    QZJWResource red, blue;
    bool prepare(const ScopedTempDir& dir) {
        red = QZJWResource(QZJWResourceTypeFilter,
                           Orvane::Test::writeTemplateFolder(dir, "red", tintConfig("#80FF0000")));
        blue = QZJWResource(QZJWResourceTypeFilter,
                            Orvane::Test::writeTemplateFolder(dir, "blue", tintConfig("#800000FF")));
        return true;
    }
    // Makes one filter, changes it and copies it. The index i % 3 - 1 runs through -1, 0 and 1. A
    // false return tells the host that the add failed; ADD_FAILURE is used because the fatal
    // ASSERT macros need a function that returns void.
    bool edit(QZMediaTrackImpl* track, int i) {
        // The cast reaches the implementation class, whose setResource is called below. It gives
        // null both for a failed add and for an unexpected type, so one check covers both.
        auto* filter =
            dynamic_cast<QZFilterEffectImpl*>(track->addFilter(i % 2 ? red : blue, 5.0, i % 3 - 1, nullptr));
        if (filter == nullptr) {
            ADD_FAILURE() << "no filter added";
            return false;
        }
        // Steps through 0, 0.25, 0.5, 0.75 and 1, so both ends of the range are used.
        filter->setAlpha(0.25f * static_cast<float>(i % 5));
        // Swaps in the template the filter was not made from: an even edit starts with blue and
        // goes to red, an odd one the other way round.
        filter->setResource(i % 2 ? blue : red, nullptr);
        filter->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
        track->addFilterByCopy(filter, 0, nullptr);
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWFilterEffect*> effects;
        track->getFilters(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) {
        track->removeFilter(id);
    }
    // The list's own adds: a valid effect at `index`, one it refuses.
    using Manager = QZFilterManager;
    using Public = QZJWFilterEffect;
    static constexpr const char* kJsonKey = "filters";
    QZFilterEffectImpl* add(Manager& m, int index) {
        return m.addFilter(red, index);
    }
    // This template has mod_type 4 where tintConfig writes 2, and it has no comps or assets. The
    // folder name must differ from those used in prepare, or it would write over a template still
    // in use.
    QZFilterEffectImpl* addRefused(Manager& m, const ScopedTempDir& dir) {
        return m.addFilter(QZJWResource(QZJWResourceTypeFilter,
                                        Orvane::Test::writeTemplateFolder(
                                            dir, "refused", R"({"type":1,"mod_type":4,"main":"main"})")),
                           -1);
    }
    // Null stands for a source effect that is not there.
    QZFilterEffectImpl* addCopyOfNothing(Manager& m) {
        return m.addFilterByCopy(nullptr, -1);
    }
    static void list(Manager& m, std::vector<Public*>& out) {
        m.getFilters(out);
    }
    size_t count(QZMediaTrackImpl* track) {
        return track->numFilters();
    }
};

// Adds, re-sources, copies and removes video effects, and changes the
// track's opacity.
struct VideoEffectList {
    static TrackPicture track() { return {"green.png", 64, Rgba8(0, 255, 0, 255), 10.0}; }
    static constexpr Pacing kPacing{100, 0, 200, 3, 5};
    // A round of changes about every second frame, so that deletions keep
    // pace (each new template costs the software renderer its shaders).
    static int framesBefore(int i) { return i; }

    QZJWResource band, fit;
    bool prepare(const ScopedTempDir& dir) {
        using QZEdit::Test::videoEffectConfig;
        band = QZEdit::Test::videoEffectResource(dir, "band",
                                                 videoEffectConfig(64, 0, {{"#FFFFFFFF", 0, 0, 16, 64}}));
        fit = QZEdit::Test::videoEffectResource(
            dir, "fit", videoEffectConfig(32, 8, {}, R"({"asset":"ph","size_adapt":1,"time_extend":1})"));
        return true;
    }
    // Follows the same pattern as the filter row: add from one template, switch to the other, then
    // copy the changed effect to index 0.
    bool edit(QZMediaTrackImpl* track, int i) {
        auto* effect = dynamic_cast<QZVideoEffectImpl*>(
            track->addVideoEffect(i % 2 ? band : fit, 5.0, i % 3 - 1, nullptr));
        if (effect == nullptr) {
            ADD_FAILURE() << "no video effect added";
            return false;
        }
        effect->setResource(i % 2 ? fit : band, nullptr);
        effect->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
        // Runs from 0.5 to 0.9, so the opacity changes with each edit but the track does not
        // become fully transparent.
        track->setTrackOpacity(0.5f + 0.1f * static_cast<float>(i % 5));
        track->addVideoEffectByCopy(effect, 0, nullptr);
        // Edits 0, 10, 20 and so on also report changed track content straight to the manager,
        // which mixes that notice in with the changes to the list.
        if (i % 10 == 0) {
            track->videoEffectManager()->markTrackContentChanged();
        }
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWVideoEffect*> effects;
        track->getVideoEffects(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) { track->removeVideoEffect(id); }
    using Manager = QZVideoEffectManager;
    using Public = QZJWVideoEffect;
    static constexpr const char* kJsonKey = "v_effs";
    QZVideoEffectImpl* add(Manager& m, int index) { return m.addVideoEffect(band, index); }
    QZVideoEffectImpl* addRefused(Manager& m, const ScopedTempDir& dir) {
        // Captures the log while the refused effect is added. The returned value is worked out
        // before this object is destroyed, so the whole add falls within the capture.
        Orvane::Test::LogCapture log;
        return m.addVideoEffect(
            QZEdit::Test::videoEffectResource(dir, "refused", R"({"type":1,"mod_type":4,"main":"main"})"),
            -1);
    }
    QZVideoEffectImpl* addCopyOfNothing(Manager& m) { return m.addVideoEffectByCopy(nullptr, -1); }
    static void list(Manager& m, std::vector<Public*>& out) { m.getVideoEffects(out); }
    size_t count(QZMediaTrackImpl* track) { return track->numVideoEffects(); }
};

// Adds, copies, re-sets and removes generic effects and fades the track.
struct GenericEffectList {
    static TrackPicture track() { return {"green.png", 64, Rgba8(0, 255, 0, 255), 10.0}; }
    static constexpr Pacing kPacing{200, 0, 200, 4, 5};
    // About one change per frame drawn, so that deletions keep pace.
    static int framesBefore(int i) { return i / 2; }

    std::string matte;
    // The matte is opaque throughout, white in its left 32 columns and black in the right 32. This
    // row needs no template, as its effects are made from a type, so a failed write of the picture
    // is what fails the setup.
    bool prepare(const ScopedTempDir& dir) {
        matte = dir.file("matte.png");
        return Orvane::Test::writeTestImage(
            matte, Orvane::Test::TestImageFormat::PNG32, 64, 64,
            [](int x, int) { return x < 32 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 255); });
    }
    bool edit(QZMediaTrackImpl* track, int i) {
        // A new effect every sixteenth change, as each builds its programs.
        if (i % 16 == 0) {
            // Additions happen at i = 0, 16, ... 192. The type runs through 0 to 5 and then starts
            // again, so edit 80 gives 5 and edit 96 gives 0.
            const auto type = static_cast<QZJWGenericEffectType>((i / 16) % 6);
            QZJWGenericEffect* effect = track->addGenericEffect(type, 3.0, i % 3 - 1, nullptr);
            if (effect == nullptr) {
                ADD_FAILURE() << "no effect added";
                return false;
            }
            // Set whatever the type is, as are the attributes further down. It comes before the
            // copy, so the copy is made from an effect that already has its path.
            effect->setAttribute("path", QZJWVariant(matte));
            track->addGenericEffectByCopy(effect, 0, nullptr);
        }
        std::vector<QZJWGenericEffect*> effects;
        track->getGenericEffects(effects);
        // Fifteen of sixteen edits add nothing and depend on effects left by earlier ones. The
        // check also guards front() and back(), which must not be called on an empty vector.
        if (effects.empty()) {
            ADD_FAILURE() << "the list lost its effects";
            return false;
        }
        // The newest and the oldest effect; editing all of them only
        // rebuilds more programs.
        for (QZJWGenericEffect* effect : {effects.front(), effects.back()}) {
            // Changes every 50 edits: 4 for edits 0 to 49, 2 for 50 to 99, then 4 again. The
            // colours below alternate with each edit, so slow and fast changes overlap.
            effect->setAttributeFloat("radius", (i / 50) % 2 ? 2.0f : 4.0f);
            effect->setAttributeFloat("contrast", 0.2f + 0.1f * static_cast<float>(i % 3));
            effect->setAttributeColor("color", i % 2 ? "#FF0000" : "#00FF00");
            // Alternates between two colours and one, so the length of the list changes and not
            // just its values.
            effect->setAttribute("colors_str",
                                 QZJWVariant(std::string(i % 2 ? "#FF0000;#0000FF" : "#00FF00")));
            effect->setAttributeFloat("similarity", 0.01f * static_cast<float>(i % 50));
            effect->setAttributeFloat("whiten", 10.0f + static_cast<float>(i % 50));
        }
        effects.front()->setStartTime(0.1 * (i % 4));
        // Comes after the loop, so the reset follows directly on new values. It touches the front
        // effect alone; with more than one in the list, the back one keeps what it was given.
        if (i % 25 == 0) {
            effects.front()->resetAttributes();
        }
        // Runs from 0.2 to 1.0, as 0.2 * 4 + 0.2 = 1.0, and so does not reach 0.
        track->setTrackOpacity(0.2f * static_cast<float>(i % 5) + 0.2f);
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWGenericEffect*> effects;
        track->getGenericEffects(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) { track->removeGenericEffect(id); }
    using Manager = QZGenericEffectManager;
    using Public = QZJWGenericEffect;
    static constexpr const char* kJsonKey = "gens";
    QZGenericEffectImpl* add(Manager& m, int index) {
        return m.addGenericEffect(QZJWGenericEffectTypeGaussianBlur, index);
    }
    QZGenericEffectImpl* addRefused(Manager& m, const ScopedTempDir&) {
        // The edits use the types 0 to 5; 6 is the first value past them. No folder is needed for
        // this, so the directory stays unnamed.
        return m.addGenericEffect(static_cast<QZJWGenericEffectType>(6), -1);
    }
    QZGenericEffectImpl* addCopyOfNothing(Manager& m) { return m.addGenericEffectByCopy(nullptr, -1); }
    static void list(Manager& m, std::vector<Public*>& out) { m.getGenericEffects(out); }
    size_t count(QZMediaTrackImpl* track) { return track->numGenericEffects(); }
};

// Adds, re-sources, copies and removes animations.
struct AnimationList {
    // Red, while the placeholder in the animation templates is green, so a pixel tells whether the
    // track picture has replaced it.
    static TrackPicture track() { return {"red.png", 32, Rgba8(255, 0, 0, 255), 3.0}; }
    // Room for frames between edits: each edit loads two templates.
    static constexpr Pacing kPacing{40, 20, 200, 4, 1};
    // No edit waits for a frame count here. The rest of 20 ms after each of the 40 edits does the
    // pacing, at least 800 ms in total.
    static int framesBefore(int) { return 0; }

    QZJWResource half, whole;
    bool prepare(const ScopedTempDir& dir) {
        half = QZEdit::Test::animationResource(dir, "half", QZEdit::Test::animationConfig(0.5f));
        whole = QZEdit::Test::animationResource(dir, "whole", QZEdit::Test::animationConfig(1.0f));
        return half.isValid();
    }
    // The durations 0.5, 1.5 and 2.5 stay below the picture's 3 seconds. The index is -1 for even
    // edits and 0 for odd ones.
    bool edit(QZMediaTrackImpl* track, int i) {
        QZJWAnimationEffect* effect =
            track->addAnimation(i % 2 == 0 ? half : whole, 0.5 + i % 3, i % 2 - 1, nullptr);
        if (effect == nullptr) {
            ADD_FAILURE() << "no animation added";
            return false;
        }
        effect->setStartTime(0.2 * (i % 4));
        auto* impl = dynamic_cast<QZAnimationEffectImpl*>(effect);
        // The first call swaps to the other template and the second ends on half. For an even edit
        // that is half, whole, half; for an odd one whole, half, half, so the second call then
        // sets the resource the effect already has.
        impl->setResource(i % 2 == 0 ? whole : half, nullptr);
        impl->setResource(half, nullptr);
        track->addAnimationByCopy(effect, 1, nullptr);
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWAnimationEffect*> effects;
        track->getAnimations(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) { track->removeAnimation(id); }
    using Manager = QZAnimationManager;
    using Public = QZJWAnimationEffect;
    static constexpr const char* kJsonKey = "anims";
    QZAnimationEffectImpl* add(Manager& m, int index) { return m.addAnimation(half, index); }
    // The resource is a filter's, so it is the wrong kind for this list, not merely a broken
    // animation.
    QZAnimationEffectImpl* addRefused(Manager& m, const ScopedTempDir& dir) {
        return m.addAnimation(
            QZJWResource(QZJWResourceTypeFilter,
                         Orvane::Test::writeTemplateFolder(dir, "refused", Orvane::Test::templateConfig(2))),
            -1);
    }
    QZAnimationEffectImpl* addCopyOfNothing(Manager& m) { return m.addAnimationByCopy(nullptr, -1); }
    static void list(Manager& m, std::vector<Public*>& out) { m.getAnimations(out); }
    size_t count(QZMediaTrackImpl* track) { return track->numAnimations(); }
};

// Adds, changes, copies and removes track animations, unpaced.
struct TrackAnimationList {
    static TrackPicture track() { return {"white.png", 16, Rgba8(255, 255, 255, 255), 10.0}; }
    // With no rest, no frame counts to wait for and a minimum of one frame, the edits run as fast
    // as the host can make them while the render thread draws until they are done.
    static constexpr Pacing kPacing{200, 0, 1, 4, 1};
    static int framesBefore(int) { return 0; }

    QZJWResource slide;
    bool prepare(const ScopedTempDir& dir) {
        slide = QZJWResource(QZJWResourceTypeTrackAnimation,
                             Orvane::Test::writeTemplateFolder(
                                 dir, "slide",
                                 Orvane::Test::trackAnimationConfig(
                                     64, 64, 2, 2, 0, R"([{"p":[32,32]},{"p":[64,32]},{"p":[96,32]}])")));
        return slide.isValid();
    }
    // One template serves all edits, so what varies is the duration (1 to 3), the start (0 to
    // 0.4), the extend type (0 to 3) and the index, 0 or -1. The public interface offers all that
    // is needed, so there is no cast to the implementation class.
    bool edit(QZMediaTrackImpl* track, int i) {
        QZJWTrackAnimationEffect* effect =
            track->addTrackAnimation(slide, 1.0 + i % 3, i % 2 == 0 ? 0 : -1, nullptr);
        if (effect == nullptr) {
            ADD_FAILURE() << "no track animation added";
            return false;
        }
        effect->setStartTime(0.1 * (i % 5));
        effect->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
        track->addTrackAnimationByCopy(effect, 1, nullptr);
        // Reported after each edit, where the video effect row does so on every tenth.
        track->trackAnimationManager()->markTrackContentChanged();
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWTrackAnimationEffect*> effects;
        track->getTrackAnimations(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) { track->removeTrackAnimation(id); }
    using Manager = QZTrackAnimationManager;
    using Public = QZJWTrackAnimationEffect;
    static constexpr const char* kJsonKey = "t_anims";
    QZTrackAnimationEffectImpl* add(Manager& m, int index) { return m.addTrackAnimation(slide, 1.0, index); }
    // A default-constructed resource stands for one that was not loaded, so no folder is written.
    QZTrackAnimationEffectImpl* addRefused(Manager& m, const ScopedTempDir&) {
        return m.addTrackAnimation(QZJWResource(), 1.0, -1);
    }
    QZTrackAnimationEffectImpl* addCopyOfNothing(Manager& m) {
        return m.addTrackAnimationByCopy(nullptr, -1);
    }
    static void list(Manager& m, std::vector<Public*>& out) { m.getTrackAnimations(out); }
    size_t count(QZMediaTrackImpl* track) { return track->numTrackAnimationEffects(); }
};

// Passed to a typed test suite, this puts readable names in place of type numbers. The last return
// is the fallback: a row added to All without a line here would also be called TrackAnimation.
struct Names {
    template <class T> static std::string GetName(int) {
        if (std::is_same<T, FilterList>::value) return "Filter";
        if (std::is_same<T, VideoEffectList>::value) return "VideoEffect";
        if (std::is_same<T, GenericEffectList>::value) return "GenericEffect";
        if (std::is_same<T, AnimationList>::value) return "Animation";
        return "TrackAnimation";
    }
};

// A track of the row's picture in the edit, and the row's templates.
template <class List> class ListFixture : public QZEdit::Test::EditPixelFixture {
protected:
    // Null until SetUp has placed the picture. The fixture does not delete it.
    QZMediaTrackImpl* track = nullptr;
    List kind;

    // The base class goes first, since place(), solid() and dir come from it. The track is checked
    // before prepare, so a failed placement is reported as such and not as a template problem.
    void SetUp() override {
        EditPixelFixture::SetUp();
        const TrackPicture picture = List::track();
        track = place(solid(picture.name, picture.size, picture.size, picture.colour), picture.duration);
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(kind.prepare(dir));
    }
};

using All =
    ::testing::Types<FilterList, VideoEffectList, GenericEffectList, AnimationList, TrackAnimationList>;

} // namespace EffectLists
} // namespace Test
} // namespace QZEdit
