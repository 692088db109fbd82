#include "edit/effects/generic/QZFaceBeautyEffect.h"

#include "edit/tracks/QZRenderTrackImpl.h"
#include "effects/FaceTouch.h"

namespace QZEdit {

using Orvane::Core::FaceTouch;
using Orvane::Core::RenderEffect;

namespace {

// Every value is passed as it is; the setters clamp.
template <void (FaceTouch::*Setter)(float)> void push(RenderEffect& effect, const QZJWVariant& value) {
    (static_cast<FaceTouch&>(effect).*Setter)(value.getFloat());
}

QZGenericAttribute row(const char* name, float value, void (*apply)(RenderEffect&, const QZJWVariant&)) {
    return {name, QZJWVariant(value), QZGenericValueKind::Number, QZGenericValueKind::Number, apply};
}

} // namespace

const QZGenericAttributeTable& QZFaceBeautyEffect::table() {
    static const QZGenericAttributeTable rows = {
        row("blur", 3.0f, push<&FaceTouch::setBlurAmount>),
        row("pinking", 0.0f, push<&FaceTouch::setPinking>),
        row("redden", 0.0f, push<&FaceTouch::setRedden>),
        row("skin_hue", 0.05f, push<&FaceTouch::setSkinHue>),
        row("skin_range", 10.0f, push<&FaceTouch::setSkinColorRange>),
        row("whiten", 30.0f, push<&FaceTouch::setWhiten>),
    };
    return rows;
}

RenderEffect* QZFaceBeautyEffect::createEffect(QZRenderTrackImpl* track) {
    return new FaceTouch(track);
}

} // namespace QZEdit
