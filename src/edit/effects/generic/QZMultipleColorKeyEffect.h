// Generic type 4: keys out up to three colours at once, named in
// "colors_str" as "#" colours separated by ";", with the strengths and edge
// widths of QZKeyAttributes.
#pragma once

#include "edit/effects/generic/QZGenericEffectKind.h"

namespace QZEdit {

class QZMultipleColorKeyEffect : public QZGenericEffectKind<QZMultipleColorKeyEffect> {
public:
    static constexpr QZJWGenericEffectType kGenericType = QZJWGenericEffectTypeMultipleColorKey;
    using QZGenericEffectKind::QZGenericEffectKind;
    ~QZMultipleColorKeyEffect() override = default;

    static const QZGenericAttributeTable& table();

protected:
    Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) override;
};

} // namespace QZEdit
