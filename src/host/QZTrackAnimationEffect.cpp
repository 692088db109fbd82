/*
 * Binds the shared resource-effect base to track animations. effectWith() wraps an engine effect,
 * and the two overrides point the base's resource reads and writes at the track animation
 * implementation.
 */
#include "host/QZTrackAnimationEffect.h"

#include <utility>

#include "edit/effects/QZTrackAnimationEffectImpl.h"
#include "host/QZCommon.h"

// Passes the resource type to the base, which fixes the kind of resource this wrapper stands for.
QZTrackAnimationEffect::QZTrackAnimationEffect(std::shared_ptr<QZEditLink> link,
                                               QZEdit::QZJWBaseEffect* effect)
    : QZResourceEffect(std::move(link), effect, QZEdit::QZJWResourceTypeTrackAnimation) {}

std::shared_ptr<QZTrackAnimationEffect> QZTrackAnimationEffect::create() {
    QZCommon::printLog("QZTrackAnimationEffect init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZTrackAnimationEffect>
QZTrackAnimationEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                   QZEdit::QZJWTrackAnimationEffect* effect) {
    // Converting `effect` to the base pointer needs the full engine class, which the header only
    // forward-declares.
    return effect != nullptr
               ? std::shared_ptr<QZTrackAnimationEffect>(new QZTrackAnimationEffect(link, effect))
               : nullptr;
}

QZEdit::QZJWResource* QZTrackAnimationEffect::getResource(const QZEditLink::Use& use) const {
    return resourceOf<QZEdit::QZTrackAnimationEffectImpl>(use);
}

bool QZTrackAnimationEffect::applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) {
    return setResourceOf<QZEdit::QZTrackAnimationEffectImpl>(use, resource);
}
