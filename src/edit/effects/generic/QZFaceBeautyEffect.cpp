/*
 * Maps the names of the beauty attributes to setters of one FaceTouch, the effect that
 * createEffect makes and push casts to. The setter is a template argument, so a row needs only a
 * plain function pointer.
 */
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

QZGenericAttribute beautyRow(const char* name, float value,
                             void (*apply)(RenderEffect&, const QZJWVariant&)) {
    return {name, QZJWVariant(value), QZGenericValueKind::Number, QZGenericValueKind::Number, apply};
}

} // namespace

const QZGenericAttributeTable& QZFaceBeautyEffect::table() {
    // The defaults are not neutral: a reset stores a blur of 3 and a whiten of 30, with the skin
    // hue at 0.05 and the skin range at 10. Only "pinking" and "redden" start at 0.
    static const QZGenericAttributeTable rows = {
        beautyRow("blur", 3.0f, push<&FaceTouch::setBlurAmount>),
        beautyRow("pinking", 0.0f, push<&FaceTouch::setPinking>),
        beautyRow("redden", 0.0f, push<&FaceTouch::setRedden>),
        beautyRow("skin_hue", 0.05f, push<&FaceTouch::setSkinHue>),
        beautyRow("skin_range", 10.0f, push<&FaceTouch::setSkinColorRange>),
        beautyRow("whiten", 30.0f, push<&FaceTouch::setWhiten>),
    };
    return rows;
}

RenderEffect* QZFaceBeautyEffect::createEffect(QZRenderTrackImpl* track) {
    return new FaceTouch(track);
}

} // namespace QZEdit
