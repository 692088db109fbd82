// Generic type 5: masks the track with the matte file at "path" by the
// matte's luma or alpha ("type" 0 to 3; any other type leaves the track
// unmasked). The path is a local file, relative to the folder the edit's
// document is read in.
#pragma once

#include "edit/effects/generic/QZGenericEffectKind.h"

namespace QZEdit {

class QZTrackMatteEffect : public QZGenericEffectKind<QZTrackMatteEffect> {
public:
    static constexpr QZJWGenericEffectType kGenericType = QZJWGenericEffectTypeTrackMatte;
    using QZGenericEffectKind::QZGenericEffectKind;
    ~QZTrackMatteEffect() override = default;

    static const QZGenericAttributeTable& table();

protected:
    Orvane::Core::RenderEffect* createEffect(QZRenderTrackImpl* track) override;
};

} // namespace QZEdit
