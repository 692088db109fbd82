/*
 * Wraps an engine animation effect for the host and ties its type to the shared resource handling
 * of QZResourceEffect. effectWith() is the way to get a wrapper, while create() only logs and
 * returns null; the two overrides name the engine's implementation class to the resourceOf and
 * setResourceOf templates, which do the reading and setting.
 */
#include "host/QZAnimationEffect.h"

#include <utility>

// Completes the template render the effect holds.
#include "composition/layers/RenderAVLayer.h"
#include "edit/effects/QZAnimationEffectImpl.h"
#include "host/QZCommon.h"

QZAnimationEffect::QZAnimationEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect)
    : QZResourceEffect(std::move(link), effect, QZEdit::QZJWResourceTypeAnimation) {}

std::shared_ptr<QZAnimationEffect> QZAnimationEffect::create() {
    QZCommon::printLog("QZAnimationEffect init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZAnimationEffect> QZAnimationEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                                                 QZEdit::QZJWAnimationEffect* effect) {
    // Plain new, because std::make_shared cannot reach the protected constructor.
    return effect != nullptr ? std::shared_ptr<QZAnimationEffect>(new QZAnimationEffect(link, effect))
                             : nullptr;
}

QZEdit::QZJWResource* QZAnimationEffect::getResource(const QZEditLink::Use& use) const {
    return resourceOf<QZEdit::QZAnimationEffectImpl>(use);
}

bool QZAnimationEffect::applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) {
    return setResourceOf<QZEdit::QZAnimationEffectImpl>(use, resource);
}
