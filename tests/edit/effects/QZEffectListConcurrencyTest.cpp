// The host edits one of a track's five effect lists while the render thread
// draws the track: one test over the lists, each kind's differences (what
// it adds and changes, how fast, how many) in its row below.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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

using namespace QZEdit;
using Orvane::Test::Rgba8;
using Orvane::Test::ScopedTempDir;

namespace {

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
    size_t cap;
    int jsonEvery;
};

struct TrackPicture {
    const char* name;
    int size;
    Rgba8 colour;
    double duration;
};

template <class Public> std::vector<std::string> uuidsOf(const std::vector<Public*>& effects) {
    std::vector<std::string> ids;
    for (Public* effect : effects) {
        ids.push_back(effect->uuid());
    }
    return ids;
}

std::string tintConfig(const char* colour) {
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
    bool edit(QZMediaTrackImpl* track, int i) {
        auto* filter =
            dynamic_cast<QZFilterEffectImpl*>(track->addFilter(i % 2 ? red : blue, 5.0, i % 3 - 1, nullptr));
        if (filter == nullptr) {
            ADD_FAILURE() << "no filter added";
            return false;
        }
        filter->setAlpha(0.25f * static_cast<float>(i % 5));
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
    bool edit(QZMediaTrackImpl* track, int i) {
        auto* effect = dynamic_cast<QZVideoEffectImpl*>(
            track->addVideoEffect(i % 2 ? band : fit, 5.0, i % 3 - 1, nullptr));
        if (effect == nullptr) {
            ADD_FAILURE() << "no video effect added";
            return false;
        }
        effect->setResource(i % 2 ? fit : band, nullptr);
        effect->setEffectExtendType(static_cast<QZJWEffectTimeExtendType>(i % 4));
        track->setTrackOpacity(0.5f + 0.1f * static_cast<float>(i % 5));
        track->addVideoEffectByCopy(effect, 0, nullptr);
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
    size_t count(QZMediaTrackImpl* track) { return track->numVideoEffects(); }
};

// Adds, copies, re-sets and removes generic effects and fades the track.
struct GenericEffectList {
    static TrackPicture track() { return {"green.png", 64, Rgba8(0, 255, 0, 255), 10.0}; }
    static constexpr Pacing kPacing{200, 0, 200, 4, 5};
    // About one change per frame drawn, so that deletions keep pace.
    static int framesBefore(int i) { return i / 2; }

    std::string matte;
    bool prepare(const ScopedTempDir& dir) {
        matte = dir.file("matte.png");
        return Orvane::Test::writeTestImage(
            matte, Orvane::Test::TestImageFormat::PNG32, 64, 64,
            [](int x, int) { return x < 32 ? Rgba8(255, 255, 255, 255) : Rgba8(0, 0, 0, 255); });
    }
    bool edit(QZMediaTrackImpl* track, int i) {
        // A new effect every sixteenth change, as each builds its programs.
        if (i % 16 == 0) {
            const auto type = static_cast<QZJWGenericEffectType>((i / 16) % 6);
            QZJWGenericEffect* effect = track->addGenericEffect(type, 3.0, i % 3 - 1, nullptr);
            if (effect == nullptr) {
                ADD_FAILURE() << "no effect added";
                return false;
            }
            effect->setAttribute("path", QZJWVariant(matte));
            track->addGenericEffectByCopy(effect, 0, nullptr);
        }
        std::vector<QZJWGenericEffect*> effects;
        track->getGenericEffects(effects);
        if (effects.empty()) {
            ADD_FAILURE() << "the list lost its effects";
            return false;
        }
        // The newest and the oldest effect; editing all of them only
        // rebuilds more programs.
        for (QZJWGenericEffect* effect : {effects.front(), effects.back()}) {
            effect->setAttributeFloat("radius", (i / 50) % 2 ? 2.0f : 4.0f);
            effect->setAttributeFloat("contrast", 0.2f + 0.1f * static_cast<float>(i % 3));
            effect->setAttributeColor("color", i % 2 ? "#FF0000" : "#00FF00");
            effect->setAttribute("colors_str",
                                 QZJWVariant(std::string(i % 2 ? "#FF0000;#0000FF" : "#00FF00")));
            effect->setAttributeFloat("similarity", 0.01f * static_cast<float>(i % 50));
            effect->setAttributeFloat("whiten", 10.0f + static_cast<float>(i % 50));
        }
        effects.front()->setStartTime(0.1 * (i % 4));
        if (i % 25 == 0) {
            effects.front()->resetAttributes();
        }
        track->setTrackOpacity(0.2f * static_cast<float>(i % 5) + 0.2f);
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWGenericEffect*> effects;
        track->getGenericEffects(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) { track->removeGenericEffect(id); }
    size_t count(QZMediaTrackImpl* track) { return track->numGenericEffects(); }
};

// Adds, re-sources, copies and removes animations.
struct AnimationList {
    static TrackPicture track() { return {"red.png", 32, Rgba8(255, 0, 0, 255), 3.0}; }
    // Room for frames between edits: each edit loads two templates.
    static constexpr Pacing kPacing{40, 20, 200, 4, 1};
    static int framesBefore(int) { return 0; }

    QZJWResource half, whole;
    bool prepare(const ScopedTempDir& dir) {
        half = QZEdit::Test::animationResource(dir, "half", QZEdit::Test::animationConfig(0.5f));
        whole = QZEdit::Test::animationResource(dir, "whole", QZEdit::Test::animationConfig(1.0f));
        return half.isValid();
    }
    bool edit(QZMediaTrackImpl* track, int i) {
        QZJWAnimationEffect* effect =
            track->addAnimation(i % 2 == 0 ? half : whole, 0.5 + i % 3, i % 2 - 1, nullptr);
        if (effect == nullptr) {
            ADD_FAILURE() << "no animation added";
            return false;
        }
        effect->setStartTime(0.2 * (i % 4));
        auto* impl = dynamic_cast<QZAnimationEffectImpl*>(effect);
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
    size_t count(QZMediaTrackImpl* track) { return track->numAnimations(); }
};

// Adds, changes, copies and removes track animations, unpaced.
struct TrackAnimationList {
    static TrackPicture track() { return {"white.png", 16, Rgba8(255, 255, 255, 255), 10.0}; }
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
        track->trackAnimationManager()->markTrackContentChanged();
        return true;
    }
    std::vector<std::string> ids(QZMediaTrackImpl* track) {
        std::vector<QZJWTrackAnimationEffect*> effects;
        track->getTrackAnimations(effects);
        return uuidsOf(effects);
    }
    void remove(QZMediaTrackImpl* track, const std::string& id) { track->removeTrackAnimation(id); }
    size_t count(QZMediaTrackImpl* track) { return track->numTrackAnimationEffects(); }
};

struct EffectListNames {
    template <class T> static std::string GetName(int) {
        if (std::is_same<T, FilterList>::value) return "Filter";
        if (std::is_same<T, VideoEffectList>::value) return "VideoEffect";
        if (std::is_same<T, GenericEffectList>::value) return "GenericEffect";
        if (std::is_same<T, AnimationList>::value) return "Animation";
        return "TrackAnimation";
    }
};

} // namespace

template <class List> class QZEffectListConcurrencyTest : public QZEdit::Test::EditPixelFixture {};

using EffectLists =
    ::testing::Types<FilterList, VideoEffectList, GenericEffectList, AnimationList, TrackAnimationList>;
TYPED_TEST_SUITE(QZEffectListConcurrencyTest, EffectLists, EffectListNames);

// The host adds, changes, copies, saves and removes effects of the list
// while the render thread draws the track they act on.
TYPED_TEST(QZEffectListConcurrencyTest, HostEditsWhileFramesDraw) {
    const TrackPicture picture = TypeParam::track();
    const Pacing& pacing = TypeParam::kPacing;
    QZMediaTrackImpl* track =
        this->place(this->solid(picture.name, picture.size, picture.size, picture.colour), picture.duration);
    ASSERT_NE(track, nullptr);
    TypeParam list;
    ASSERT_TRUE(list.prepare(this->dir));
    std::atomic<int> frames{0};
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < pacing.edits; ++i) {
            while (frames < TypeParam::framesBefore(i)) {
                std::this_thread::yield();
            }
            if (!list.edit(track, i)) {
                break;
            }
            const std::vector<std::string> ids = list.ids(track);
            if (ids.size() > pacing.cap) {
                list.remove(track, ids.front());
                list.remove(track, ids.back());
            }
            if (i % pacing.jsonEvery == 0) {
                this->edit->internal()->toJsonString();
            }
            if (pacing.pauseMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pacing.pauseMs));
            }
        }
        done = true;
    });
    while (!done || frames < pacing.minFrames) {
        this->drawAt(0.05 * (frames % 60));
        ++frames;
    }
    host.join();
    this->drawAt(0.0);
    EXPECT_GT(list.count(track), 0u);
}
