/*
 * Lets the host read and set a filter's strength, and gives the base class the two hooks that read
 * and replace the filter's resource. The engine effect is looked up under a Use in each call and
 * never kept here, so a filter that is gone reads as full strength and ignores a new one.
 */
#include "host/QZFilterEffect.h"

#include <utility>

// Completes the template render the effect holds.
#include "composition/layers/RenderAVLayer.h"
#include "edit/effects/QZFilterEffectImpl.h"
#include "host/QZCommon.h"

QZFilterEffect::QZFilterEffect(std::shared_ptr<QZEditLink> link, QZEdit::QZJWBaseEffect* effect)
    : QZResourceEffect(std::move(link), effect, QZEdit::QZJWResourceTypeFilter) {}

std::shared_ptr<QZFilterEffect> QZFilterEffect::create() {
    QZCommon::printLog("QZFilterEffect init error: Required parameter missing", 5);
    return nullptr;
}

std::shared_ptr<QZFilterEffect> QZFilterEffect::effectWith(const std::shared_ptr<QZEditLink>& link,
                                                           QZEdit::QZJWFilterEffect* effect) {
    // Plain new because the constructor is protected, out of reach of std::make_shared.
    return effect != nullptr ? std::shared_ptr<QZFilterEffect>(new QZFilterEffect(link, effect)) : nullptr;
}

QZEdit::QZJWResource* QZFilterEffect::getResource(const QZEditLink::Use& use) const {
    return resourceOf<QZEdit::QZFilterEffectImpl>(use);
}

// The caller's Use is passed on, so the lookup and the change happen under one hold.
bool QZFilterEffect::applyResource(const QZEditLink::Use& use, const QZEdit::QZJWResource& resource) {
    return setResourceOf<QZEdit::QZFilterEffectImpl>(use, resource);
}

float QZFilterEffect::alpha() const {
    QZEditLink::Use use = QZEditLink::use(link());
    QZEdit::QZFilterEffectImpl* filter = getEffectAs<QZEdit::QZFilterEffectImpl>(use);
    return filter != nullptr ? filter->getAlpha() : 1.0f;
}

void QZFilterEffect::setAlpha(float alpha) {
    QZEditLink::Use use = QZEditLink::use(link());
    if (QZEdit::QZFilterEffectImpl* filter = getEffectAs<QZEdit::QZFilterEffectImpl>(use)) {
        filter->setAlpha(alpha);
    }
}
