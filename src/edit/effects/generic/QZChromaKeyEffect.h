// Generic type 1: keys one colour out by its chroma ("color"), with the
// strengths and edge widths of QZKeyAttributes.
#pragma once

#include "edit/effects/generic/QZGenericEffectKind.h"

namespace QZEdit {

class QZChromaKeyEffect : public QZGenericEffectKind<QZChromaKeyEffect> {
public:
    static constexpr QZJWGenericEffectType kGenericType = QZJWGenericEffectTypeChromaKey;
    using QZGenericEffectKind::QZGenericEffectKind;
    ~QZChromaKeyEffect() override = default;

    static const QZGenericAttributeTable& table();

protected:
    Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) override;
};

} // namespace QZEdit
