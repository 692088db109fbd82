/*
 * Binds the shared resource-effect base to video effects: effectWith() wraps an engine effect, and
 * the overrides direct the base's resource reads and writes to the video effect implementation.
 */
#include "host/QZVideoEffect.h"

#include <utility>

// Completes the template render the effect holds.
#include "composition/layers/RenderAVLayer.h"
#include "edit/effects/QZVideoEffectImpl.h"
#include "host/QZCommon.h"

// The resource type given to the base fixes the kind of resource this wrapper stands for.
QZVideoEffect::QZVideoEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect)
    : QZResourceEffect(std::move(link), effect, QZEdit::QZJWResourceTypeVideoEffect) {}

std::shared_ptr<QZVideoEffect> QZVideoEffect::create() {
    QZCommon::printLog("QZVideoEffect init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZVideoEffect> QZVideoEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                                         QZEdit::QZJWVideoEffect* effect) {
    // Null is caught here because the constructor hands the pointer straight to the base; new is
    // used since the constructor is protected.
    return effect != nullptr ? std::shared_ptr<QZVideoEffect>(new QZVideoEffect(link, effect)) : nullptr;
}

QZEdit::QZJWResource* QZVideoEffect::getResource(const QZEditLink::Use& use) const {
    return resourceOf<QZEdit::QZVideoEffectImpl>(use);
}

bool QZVideoEffect::applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) {
    return setResourceOf<QZEdit::QZVideoEffectImpl>(use, resource);
}
