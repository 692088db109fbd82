/*
 * Gives the host a handle on an engine effect that keeps the effect's type and ids instead of its
 * pointer, so the handle may outlive the effect. Each accessor takes a Use on the link, walks from
 * composite to track to effect by those ids, and works on what it finds while the Use is held.
 * When the walk fails, getters answer a fixed fallback and setters do nothing. effectWith()
 * chooses the wrapper class from the engine's type, and the same type later decides which of the
 * track's lookups finds the effect again.
 */
#include "host/QZEffect.h"

#include <string>
#include <utility>

#include "edit/effects/QZBaseEffectImpl.h"
#include "edit/model/QZJWComposite.h"
#include "edit/model/QZJWTrack.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "host/QZAnimationEffect.h"
#include "host/QZCommon.h"
#include "host/QZFilterEffect.h"
#include "host/QZGenericEffect.h"
#include "host/QZTextAnimationEffect.h"
#include "host/QZTrackAnimationEffect.h"
#include "host/QZVideoEffect.h"

namespace {

constexpr int kErrorLevel = 5;

// What a wrapper answers once its effect is gone.
constexpr uint64_t kGoneFollowType = QZEdit::QZJWEffectTimeFollowTypeStart;
constexpr uint64_t kGoneExtendType = QZEdit::QZJWEffectTimeExtendTypeStretch;

} // namespace

// `effect` must not be null: it is read in the initialiser list, before any check could run. The
// ids are taken from where the effect sits at this moment, so it should already be on its track;
// without one, the constructor records neither track nor composite.
QZEffect::QZEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect)
    : mLink(std::move(link)), mEffectType(effect->type()), mEffectId(effect->uuid()) {
    auto* impl = dynamic_cast<QZEdit::QZBaseEffectImpl*>(effect);
    QZEdit::QZRenderTrackImpl* track = impl != nullptr ? impl->track() : nullptr;
    if (track == nullptr) {
        return;
    }
    mTrackId = track->trackId();
    if (QZEdit::QZJWComposite* composite = track->composite()) {
        mCompositeId = composite->uuid();
    }
}

// A wrapper needs a link and an engine effect, and this call has neither, so it only logs and
// returns null. effectWith() is the way to get one.
std::shared_ptr<QZEffect> QZEffect::create() {
    QZCommon::printLog("QZEffect init error: Required parameter missing", kErrorLevel);
    return nullptr;
}

// Chooses the wrapper class by the engine's type value. If the object's class does not match that
// value, the cast hands null to the subclass's factory. A new type needs a case both here and in
// getEffect(); with only this one, wrappers would be made that cannot find their effect.
std::shared_ptr<QZEffect> QZEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                               QZEdit::QZJWBaseEffect* effect) {
    if (effect == nullptr) {
        return nullptr;
    }
    switch (effect->type()) {
    case QZEdit::QZJWEffectTypeTextAnimation:
        return QZTextAnimationEffect::effectWith(link,
                                                 dynamic_cast<QZEdit::QZJWTextAnimationEffect*>(effect));
    case QZEdit::QZJWEffectTypeFilter:
        return QZFilterEffect::effectWith(link, dynamic_cast<QZEdit::QZJWFilterEffect*>(effect));
    case QZEdit::QZJWEffectTypeAnimation:
        return QZAnimationEffect::effectWith(link, dynamic_cast<QZEdit::QZJWAnimationEffect*>(effect));
    case QZEdit::QZJWEffectTypeVideoEffect:
        return QZVideoEffect::effectWith(link, dynamic_cast<QZEdit::QZJWVideoEffect*>(effect));
    case QZEdit::QZJWEffectTypeTrackAnimation:
        return QZTrackAnimationEffect::effectWith(link,
                                                  dynamic_cast<QZEdit::QZJWTrackAnimationEffect*>(effect));
    case QZEdit::QZJWEffectTypeGeneric:
        return QZGenericEffect::effectWith(link, dynamic_cast<QZEdit::QZJWGenericEffect*>(effect));
    default:
        return nullptr;
    }
}

// Takes the caller's Use instead of making its own: the returned pointer is good only while that
// Use is held, so it must not be kept beyond it.
QZEdit::QZJWComposite* QZEffect::getComposite(const QZEditLink::Use& use) const {
    return use.composite(mCompositeId);
}

QZEdit::QZJWTrack* QZEffect::getTrack(const QZEditLink::Use& use) const {
    QZEdit::QZJWComposite* composite = getComposite(use);
    return composite != nullptr ? composite->track(mTrackId) : nullptr;
}

QZEdit::QZJWBaseEffect* QZEffect::getEffect(const QZEditLink::Use& use) const {
    // The cast turns both a missing track and a track that is not a render track into null, so one
    // check covers the two.
    auto* track = dynamic_cast<QZEdit::QZJWRenderTrack*>(getTrack(use));
    if (track == nullptr) {
        return nullptr;
    }
    // Searches by the type recorded at construction, so a filter's id is looked up only among the
    // track's filters.
    switch (mEffectType) {
    case QZEdit::QZJWEffectTypeTextAnimation: {
        auto* text = dynamic_cast<QZEdit::QZJWTextTrack*>(track);
        // Text animations are reached through the text track class, so both the object's class and
        // its declared track type have to agree first.
        if (text == nullptr || track->trackType() != QZEdit::QZJWTrackTypeText) {
            return nullptr;
        }
        return text->getTextAnimation(mEffectId);
    }
    case QZEdit::QZJWEffectTypeFilter:
        return track->getFilter(mEffectId);
    case QZEdit::QZJWEffectTypeAnimation:
        return track->getAnimation(mEffectId);
    case QZEdit::QZJWEffectTypeVideoEffect:
        return track->getVideoEffect(mEffectId);
    case QZEdit::QZJWEffectTypeTrackAnimation:
        return track->getTrackAnimation(mEffectId);
    case QZEdit::QZJWEffectTypeGeneric:
        return track->getGenericEffect(mEffectId);
    default:
        return nullptr;
    }
}

// Gives the start on the track's own time line, worked out from the stored offset and the follow
// type. followOffsetTime() returns that offset unconverted. Effect and track are looked up under
// one Use, so both belong to the same state of the link.
double QZEffect::startTime() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    auto* effect = dynamic_cast<QZEdit::QZBaseEffectImpl*>(getEffect(use));
    auto* track = dynamic_cast<QZEdit::QZRenderTrackImpl*>(getTrack(use));
    if (effect == nullptr || track == nullptr) {
        return 0.0;
    }
    const double start = effect->startTime();
    switch (effect->followType()) {
    case QZEdit::QZJWEffectTimeFollowTypeAbsolute:
        // The stored time counts from the start of the source, so the track's offset into it is
        // taken off: 5 s with a source offset of 2 s starts at 3 s.
        return start - track->sourceOffset();
    case QZEdit::QZJWEffectTimeFollowTypeStart:
    case QZEdit::QZJWEffectTimeFollowTypeWhole:
        return start;
    case QZEdit::QZJWEffectTimeFollowTypeEnd:
        // The offset is the gap between the effect's end and the track's end: on a 10 s track, a 2
        // s effect with offset 1 starts at 10 - 1 - 2 = 7 s.
        return track->localDuration() - start - effect->duration();
    default:
        return 0.0;
    }
}

double QZEffect::duration() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    return effect != nullptr ? effect->duration() : 0.0;
}

void QZEffect::setDuration(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWBaseEffect* effect = getEffect(use)) {
        effect->setDuration(seconds);
    }
}

// Asks the live effect and gives 0 once it is gone, although mEffectType still holds the recorded
// type.
uint64_t QZEffect::type() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    return effect != nullptr ? static_cast<uint64_t>(effect->type()) : 0u;
}

uint64_t QZEffect::followType() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    return effect != nullptr ? static_cast<uint64_t>(effect->followType()) : kGoneFollowType;
}

// The value is unsigned, so one upper bound is enough: a negative number converted by the caller
// becomes huge and is refused. The check precedes the cast, so the engine gets no enum value
// outside the range. With the effect gone, even a bad value is ignored without a log line.
void QZEffect::setFollowType(uint64_t type) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWBaseEffect* effect = getEffect(use)) {
        // Only the four types a document may hold (0 to 3).
        if (type > 3) {
            QZCommon::printLog("QZEffect: follow type " + std::to_string(type) + " refused, not 0 to 3", 4);
            return;
        }
        effect->setEffectFollowType(static_cast<QZEdit::QZJWEffectTimeFollowType>(type));
    }
}

double QZEffect::followOffsetTime() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    return effect != nullptr ? effect->startTime() : 0.0;
}

// Sets the raw offset, whose meaning depends on the follow type. A result of startTime() can be
// passed back unchanged only for the Start and Whole types; in the End example there, 7 would be
// wrong where 1 is stored.
void QZEffect::setFollowOffsetTime(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWBaseEffect* effect = getEffect(use)) {
        effect->setStartTime(seconds);
    }
}

uint64_t QZEffect::extendType() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    return effect != nullptr ? static_cast<uint64_t>(effect->extendType()) : kGoneExtendType;
}

void QZEffect::setExtendType(uint64_t type) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWBaseEffect* effect = getEffect(use)) {
        // Only the four types a document may hold (0 to 3).
        if (type > 3) {
            QZCommon::printLog("QZEffect: extend type " + std::to_string(type) + " refused, not 0 to 3", 4);
            return;
        }
        effect->setEffectExtendType(static_cast<QZEdit::QZJWEffectTimeExtendType>(type));
    }
}

double QZEffect::speed() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    return effect != nullptr ? static_cast<double>(effect->speed()) : 1.0;
}

void QZEffect::setSpeed(double speed) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWBaseEffect* effect = getEffect(use)) {
        // Narrowed to float on the way in, so 0.1 arrives as roughly 0.1000000015; compare speeds
        // with a tolerance.
        effect->setSpeed(static_cast<float>(speed));
    }
}

double QZEffect::durationOfOneCycle() const {
    QZEditLink::Use use = QZEditLink::use(mLink);
    QZEdit::QZJWBaseEffect* effect = getEffect(use);
    // Falls back to 1.0 where duration() falls back to 0.0, so dividing by the cycle length still
    // works once the effect is gone.
    return effect != nullptr ? effect->durationOfOneCycle() : 1.0;
}

void QZEffect::setDurationOfOneCycle(double seconds) {
    QZEditLink::Use use = QZEditLink::use(mLink);
    if (QZEdit::QZJWBaseEffect* effect = getEffect(use)) {
        effect->setDurationOfOneCycle(seconds);
    }
}
