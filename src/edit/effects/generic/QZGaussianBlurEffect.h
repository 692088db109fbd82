// Generic type 2: a Gaussian blur of "radius" pixels at full resolution.
#pragma once

#include "edit/effects/generic/QZGenericEffectKind.h"

namespace QZEdit {

class QZGaussianBlurEffect : public QZGenericEffectKind<QZGaussianBlurEffect> {
public:
    static constexpr QZJWGenericEffectType kGenericType = QZJWGenericEffectTypeGaussianBlur;
    using QZGenericEffectKind::QZGenericEffectKind;
    ~QZGaussianBlurEffect() override = default;

    static const QZGenericAttributeTable& table();

protected:
    Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) override;
};

} // namespace QZEdit
