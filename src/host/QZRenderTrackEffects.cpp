// The effect lists of QZRenderTrack: one pattern for every list (add from a
// template folder, add a copy, remove, list), each engine effect handed
// back in the wrapper class of its kind.

#include <functional>
#include <utility>

#include "edit/model/QZJWTrack.h"
#include "edit/resources/QZJWResource.h"
#include "host/QZAnimationEffect.h"
#include "host/QZFilterEffect.h"
#include "host/QZGenericEffect.h"
#include "host/QZRenderTrack.h"
#include "host/QZTrackAnimationEffect.h"
#include "host/QZVideoEffect.h"
#include "host/internal/QZEffectLists.h"

namespace {

// A generic effect has no package to take its length from.
constexpr double kGenericEffectSeconds = 3.0;

// Pointer to an engine method that adds a copy: the source effect, the index and an optional place
// for an error code. It lets addByCopy serve filters, animations, video effects and generic
// effects with one body.
template <class Engine>
using AddCopy = Engine* (QZEdit::QZJWRenderTrack::*)(Engine*, int, QZEdit::QZJW_ERROR_CODE*);
// Pointer to an engine method that fills the caller's vector with raw effect pointers.
template <class Engine> using List = void (QZEdit::QZJWRenderTrack::*)(std::vector<Engine*>&);

// The copied effect is looked up in this track's edit: one of another edit
// is not found.
template <class Wrapper, class Engine>
std::shared_ptr<Wrapper> addByCopy(const std::shared_ptr<QZEditLink>& link, const QZEditLink::Use& use,
                                   QZEdit::QZJWRenderTrack* track, const std::shared_ptr<Wrapper>& effect,
                                   int index, AddCopy<Engine> add) {
    // The effect must be tested before getEffect is called on it below. A null track stands for
    // one that is gone or not visual.
    if (track == nullptr || effect == nullptr) {
        return nullptr;
    }
    // The source is looked up under the same Use as the track, so both raw pointers are valid for
    // the same span. The cast gives null both for an effect that is not found and for one of
    // another engine class. Nothing here requires the source to sit on this track.
    auto* source = dynamic_cast<Engine*>(effect->getEffect(use));
    if (source == nullptr) {
        return nullptr;
    }
    // The null argument drops the engine's error code, so a caller sees only the returned wrapper
    // and not the reason for a failure.
    return Wrapper::effectWith(link, (track->*add)(source, index, nullptr));
}

// Callers name both template arguments explicitly, which is what lets a lambda convert to the
// std::function parameter; Engine could not be deduced from a lambda. Only
// getGenericEffectsForType passes a `keep`.
template <class Wrapper, class Engine>
std::optional<std::vector<std::shared_ptr<Wrapper>>>
listOf(const std::shared_ptr<QZEditLink>& link, QZEdit::QZJWRenderTrack* track, List<Engine> list,
       const std::function<bool(Engine*)>& keep = nullptr) {
    // nullopt marks a missing track, which keeps it distinct from a track whose list is empty.
    if (track == nullptr) {
        return std::nullopt;
    }
    // These raw pointers are used only while the caller's Use is alive; what leaves the function
    // is a list of wrappers made from the link.
    std::vector<Engine*> effects;
    (track->*list)(effects);
    return wrapAll<Wrapper>(link, effects, keep);
}

// An id that no effect of the list has changes nothing.
void removeFrom(QZEdit::QZJWRenderTrack* track, bool (QZEdit::QZJWRenderTrack::*remove)(const std::string&),
                const std::string& effectId) {
    // The engine's bool result is dropped, so the public remove methods cannot report whether the
    // id was found.
    if (track != nullptr) {
        (track->*remove)(effectId);
    }
}

} // namespace

// The wrapper class, engine class, resource type and engine method must all name the same kind of
// effect. Change the four together when adapting this pattern to another list.
std::shared_ptr<QZFilterEffect> QZRenderTrack::addFilter(const std::string& path, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addFromFolder<QZFilterEffect, QZEdit::QZJWFilterEffect>(
        link(), getRenderTrack(use), QZEdit::QZJWResourceTypeFilter, path, index,
        &QZEdit::QZJWRenderTrack::addFilter);
}

std::shared_ptr<QZFilterEffect> QZRenderTrack::addFilterByCopy(const std::shared_ptr<QZFilterEffect>& effect,
                                                               int index) {
    // One Use covers both lookups, the track's and the copied effect's, and stays open until the
    // new wrapper has been built.
    QZEditLink::Use use = QZEditLink::use(link());
    return addByCopy<QZFilterEffect, QZEdit::QZJWFilterEffect>(
        link(), use, getRenderTrack(use), effect, index, &QZEdit::QZJWRenderTrack::addFilterByCopy);
}

void QZRenderTrack::removeFilter(const std::string& effectId) {
    QZEditLink::Use use = QZEditLink::use(link());
    removeFrom(getRenderTrack(use), &QZEdit::QZJWRenderTrack::removeFilter, effectId);
}

std::optional<std::vector<std::shared_ptr<QZFilterEffect>>> QZRenderTrack::getFilters() const {
    QZEditLink::Use use = QZEditLink::use(link());
    // getRenderTrack may give null here; listOf turns that into nullopt, so no test is needed
    // before the call.
    return listOf<QZFilterEffect, QZEdit::QZJWFilterEffect>(link(), getRenderTrack(use),
                                                            &QZEdit::QZJWRenderTrack::getFilters);
}

std::shared_ptr<QZAnimationEffect> QZRenderTrack::addAnimation(const std::string& path, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addFromFolder<QZAnimationEffect, QZEdit::QZJWAnimationEffect>(
        link(), getRenderTrack(use), QZEdit::QZJWResourceTypeAnimation, path, index,
        &QZEdit::QZJWRenderTrack::addAnimation);
}

// The copied animation may be on another track of the same edit, because addByCopy finds it
// through the Use and not through this track's list.
std::shared_ptr<QZAnimationEffect>
QZRenderTrack::addAnimationByCopy(const std::shared_ptr<QZAnimationEffect>& effect, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addByCopy<QZAnimationEffect, QZEdit::QZJWAnimationEffect>(
        link(), use, getRenderTrack(use), effect, index, &QZEdit::QZJWRenderTrack::addAnimationByCopy);
}

void QZRenderTrack::removeAnimation(const std::string& effectId) {
    QZEditLink::Use use = QZEditLink::use(link());
    removeFrom(getRenderTrack(use), &QZEdit::QZJWRenderTrack::removeAnimation, effectId);
}

// The vector is a snapshot: animations added or removed later do not change a list already
// returned.
std::optional<std::vector<std::shared_ptr<QZAnimationEffect>>> QZRenderTrack::getAnimations() const {
    QZEditLink::Use use = QZEditLink::use(link());
    return listOf<QZAnimationEffect, QZEdit::QZJWAnimationEffect>(link(), getRenderTrack(use),
                                                                  &QZEdit::QZJWRenderTrack::getAnimations);
}

std::shared_ptr<QZVideoEffect> QZRenderTrack::addVideoEffect(const std::string& path, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addFromFolder<QZVideoEffect, QZEdit::QZJWVideoEffect>(
        link(), getRenderTrack(use), QZEdit::QZJWResourceTypeVideoEffect, path, index,
        &QZEdit::QZJWRenderTrack::addVideoEffect);
}

std::shared_ptr<QZVideoEffect>
QZRenderTrack::addVideoEffectByCopy(const std::shared_ptr<QZVideoEffect>& effect, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addByCopy<QZVideoEffect, QZEdit::QZJWVideoEffect>(link(), use, getRenderTrack(use), effect, index,
                                                             &QZEdit::QZJWRenderTrack::addVideoEffectByCopy);
}

void QZRenderTrack::removeVideoEffect(const std::string& effectId) {
    QZEditLink::Use use = QZEditLink::use(link());
    // The Use is a local of this method and not a temporary inside the call, so the track pointer
    // stays valid throughout removeFrom.
    removeFrom(getRenderTrack(use), &QZEdit::QZJWRenderTrack::removeVideoEffect, effectId);
}

std::optional<std::vector<std::shared_ptr<QZVideoEffect>>> QZRenderTrack::getVideoEffects() const {
    QZEditLink::Use use = QZEditLink::use(link());
    return listOf<QZVideoEffect, QZEdit::QZJWVideoEffect>(link(), getRenderTrack(use),
                                                          &QZEdit::QZJWRenderTrack::getVideoEffects);
}

// Takes a type number where the other add methods take a folder, so it bypasses addFromFolder and
// has to make the null test itself.
std::shared_ptr<QZGenericEffect> QZRenderTrack::addGenericEffect(uint64_t type, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZJWRenderTrack* track = getRenderTrack(use);
    if (track == nullptr) {
        return nullptr;
    }
    // The cast does not check that `type` names a known effect; the number goes to the engine as
    // it is. The length is passed explicitly and is the same for every type.
    return QZGenericEffect::effectWith(
        link(), track->addGenericEffect(static_cast<QZEdit::QZJWGenericEffectType>(type),
                                        kGenericEffectSeconds, index, nullptr));
}

std::shared_ptr<QZGenericEffect>
QZRenderTrack::addGenericEffectByCopy(const std::shared_ptr<QZGenericEffect>& effect, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addByCopy<QZGenericEffect, QZEdit::QZJWGenericEffect>(
        link(), use, getRenderTrack(use), effect, index, &QZEdit::QZJWRenderTrack::addGenericEffectByCopy);
}

void QZRenderTrack::removeGenericEffect(const std::string& effectId) {
    QZEditLink::Use use = QZEditLink::use(link());
    removeFrom(getRenderTrack(use), &QZEdit::QZJWRenderTrack::removeGenericEffect, effectId);
}

std::optional<std::vector<std::shared_ptr<QZGenericEffect>>> QZRenderTrack::getGenericEffects() const {
    QZEditLink::Use use = QZEditLink::use(link());
    return listOf<QZGenericEffect, QZEdit::QZJWGenericEffect>(link(), getRenderTrack(use),
                                                              &QZEdit::QZJWRenderTrack::getGenericEffects);
}

// Fetches the full list of generic effects and filters it by type while wrapping, so the engine
// needs no query by type. A missing track gives nullopt, as in getGenericEffects.
std::optional<std::vector<std::shared_ptr<QZGenericEffect>>>
QZRenderTrack::getGenericEffectsForType(uint64_t type) const {
    QZEditLink::Use use = QZEditLink::use(link());
    return listOf<QZGenericEffect, QZEdit::QZJWGenericEffect>(
        link(), getRenderTrack(use), &QZEdit::QZJWRenderTrack::getGenericEffects,
        [type](QZEdit::QZJWGenericEffect* effect) {
            // Both sides are cut to 32 bits, so only the low half of `type` counts: 0x100000002
            // selects the same effects as 2.
            return static_cast<uint32_t>(effect->genericEffectType()) == static_cast<uint32_t>(type);
        });
}

// Track animations can be added only from a folder; unlike the other lists, this one has no method
// that adds a copy.
std::shared_ptr<QZTrackAnimationEffect> QZRenderTrack::addTrackAnimation(const std::string& path, int index) {
    QZEditLink::Use use = QZEditLink::use(link());
    return addFromFolder<QZTrackAnimationEffect, QZEdit::QZJWTrackAnimationEffect>(
        link(), getRenderTrack(use), QZEdit::QZJWResourceTypeTrackAnimation, path, index,
        &QZEdit::QZJWRenderTrack::addTrackAnimation);
}

void QZRenderTrack::removeTrackAnimation(const std::string& effectId) {
    QZEditLink::Use use = QZEditLink::use(link());
    removeFrom(getRenderTrack(use), &QZEdit::QZJWRenderTrack::removeTrackAnimation, effectId);
}

std::optional<std::vector<std::shared_ptr<QZTrackAnimationEffect>>>
QZRenderTrack::getTrackAnimations() const {
    // The Use has to be opened before the lookup and outlive listOf, which reads the engine's
    // effects through the raw track pointer.
    QZEditLink::Use use = QZEditLink::use(link());
    return listOf<QZTrackAnimationEffect, QZEdit::QZJWTrackAnimationEffect>(
        link(), getRenderTrack(use), &QZEdit::QZJWRenderTrack::getTrackAnimations);
}
