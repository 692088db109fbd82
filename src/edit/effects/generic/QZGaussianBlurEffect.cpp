/*
 * Offers the blur's single attribute, "radius", and makes the GaussianBlurEffect it is pushed
 * into.
 */
#include "edit/effects/generic/QZGaussianBlurEffect.h"

#include "edit/tracks/QZRenderTrackImpl.h"
#include "effects/GaussianBlurEffect.h"

namespace QZEdit {

using Orvane::Core::GaussianBlurEffect;
using Orvane::Core::RenderEffect;

const QZGenericAttributeTable& QZGaussianBlurEffect::table() {
    static const QZGenericAttributeTable rows = {
        {"radius", QZJWVariant(0.0f), QZGenericValueKind::Number, QZGenericValueKind::Number,
         [](RenderEffect& e, const QZJWVariant& v) {
             // The value goes on unscaled, as the effect's blur scale. The cast holds because
             // createEffect makes this very type.
             static_cast<GaussianBlurEffect&>(e).setBlurScale(v.getFloat());
         }},
    };
    return rows;
}

RenderEffect* QZGaussianBlurEffect::createEffect(QZRenderTrackImpl* track) {
    return new GaussianBlurEffect(track);
}

} // namespace QZEdit
