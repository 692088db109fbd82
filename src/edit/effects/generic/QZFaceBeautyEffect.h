// Generic type 3: skin smoothing ("blur", "skin_hue", "skin_range") and
// toning ("whiten", "redden", "pinking").
#pragma once

#include "edit/effects/generic/QZGenericEffectKind.h"

namespace QZEdit {

class QZFaceBeautyEffect : public QZGenericEffectKind<QZFaceBeautyEffect> {
public:
    static constexpr QZJWGenericEffectType kGenericType = QZJWGenericEffectTypeFaceBeauty;
    using QZGenericEffectKind::QZGenericEffectKind;
    ~QZFaceBeautyEffect() override = default;

    static const QZGenericAttributeTable& table();

protected:
    Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) override;
};

} // namespace QZEdit
