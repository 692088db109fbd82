/*
 * Maps the names of the colour adjustment's attributes to settings of one MultiColorAdjustEffect.
 * A row carries a pushSetting instance for its setting, and createEffect makes the effect which
 * that function casts to.
 */
#include "edit/effects/generic/QZColorAdjustmentEffect.h"

#include "edit/tracks/QZRenderTrackImpl.h"
#include "effects/MultiColorAdjustEffect.h"

namespace QZEdit {

using Orvane::Core::MultiColorAdjustEffect;
using Orvane::Core::RenderEffect;

namespace {

// The setter clamps to the setting's range and switches a setting at 0 off.
template <MultiColorAdjustEffect::Settings S>
void pushSetting(RenderEffect& effect, const QZJWVariant& value) {
    // The setting is a template argument because a row holds a plain function pointer, which
    // cannot carry a value of its own. The cast is unchecked and relies on createEffect.
    static_cast<MultiColorAdjustEffect&>(effect).setValueForSetting(S, value.getFloat());
}

// The default is 0 for a row made here, so a reset switches its setting off.
QZGenericAttribute row(const char* name, void (*push)(RenderEffect&, const QZJWVariant&)) {
    return {name, QZJWVariant(0.0f), QZGenericValueKind::Number, QZGenericValueKind::Number, push};
}

} // namespace

const QZGenericAttributeTable& QZColorAdjustmentEffect::table() {
    static const QZGenericAttributeTable rows = {
        row("brightness", pushSetting<MultiColorAdjustEffect::Brightness>),
        row("contrast", pushSetting<MultiColorAdjustEffect::Contrast>),
        row("exposure", pushSetting<MultiColorAdjustEffect::Exposure>),
        row("highlight", pushSetting<MultiColorAdjustEffect::Highlights>),
        row("hue", pushSetting<MultiColorAdjustEffect::Hue>),
        row("saturation", pushSetting<MultiColorAdjustEffect::Saturation>),
        row("shadow", pushSetting<MultiColorAdjustEffect::Shadows>),
        row("sharpen", pushSetting<MultiColorAdjustEffect::Sharpness>),
    };
    return rows;
}

RenderEffect* QZColorAdjustmentEffect::createEffect(QZRenderTrackImpl* track) {
    return new MultiColorAdjustEffect(track);
}

} // namespace QZEdit
