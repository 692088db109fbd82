// Generic type 0: brightness, contrast, saturation, sharpen, highlight,
// shadow, exposure and hue, each one setting of the colour adjustment. All
// at 0, the effect draws nothing and costs no pass.
#pragma once

#include "edit/effects/generic/QZGenericEffectKind.h"

namespace QZEdit {

class QZColorAdjustmentEffect : public QZGenericEffectKind<QZColorAdjustmentEffect> {
public:
    static constexpr QZJWGenericEffectType kGenericType = QZJWGenericEffectTypeColorAdjustment;
    using QZGenericEffectKind::QZGenericEffectKind;
    ~QZColorAdjustmentEffect() override = default;

    static const QZGenericAttributeTable& table();

protected:
    Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) override;
};

} // namespace QZEdit
