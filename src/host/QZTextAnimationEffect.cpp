/*
 * Fits the shared resource effect to text animations: the constructor fixes the package type, and
 * the two overrides name the engine class whose resource is read or replaced.
 */
#include "host/QZTextAnimationEffect.h"

#include <utility>

#include "edit/effects/QZTextAnimationEffectImpl.h"
#include "host/QZCommon.h"

QZTextAnimationEffect::QZTextAnimationEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect)
    : QZResourceEffect(std::move(link), effect, QZEdit::QZJWResourceTypeTextAnimation) {}

std::shared_ptr<QZTextAnimationEffect> QZTextAnimationEffect::create() {
    QZCommon::printLog("QZTextAnimationEffect init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZTextAnimationEffect>
QZTextAnimationEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                  QZEdit::QZJWTextAnimationEffect* effect) {
    // Plain new instead of make_shared, which cannot reach the protected constructor.
    return effect != nullptr ? std::shared_ptr<QZTextAnimationEffect>(new QZTextAnimationEffect(link, effect))
                             : nullptr;
}

QZEdit::QZJWResource* QZTextAnimationEffect::getResource(const QZEditLink::Use& use) const {
    // The template argument is the implementation class, although effectWith takes the interface;
    // applyResource must name the same one.
    return resourceOf<QZEdit::QZTextAnimationEffectImpl>(use);
}

bool QZTextAnimationEffect::applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) {
    return setResourceOf<QZEdit::QZTextAnimationEffectImpl>(use, resource);
}
