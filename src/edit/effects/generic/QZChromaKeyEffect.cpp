/*
 * Describes the chroma key's attributes as table rows and makes the render effect they are pushed
 * into. The rows cast to ChromaKeyEffect without a check, so they may only be given an effect made
 * by createEffect.
 */
#include "edit/effects/generic/QZChromaKeyEffect.h"

#include "edit/effects/generic/QZKeyAttributes.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "effects/ChromaKeyEffect.h"

namespace QZEdit {

using Orvane::Core::ChromaKeyEffect;
using Orvane::Core::RenderEffect;

const QZGenericAttributeTable& QZChromaKeyEffect::table() {
    static const QZGenericAttributeTable rows = [] {
        QZGenericAttributeTable t = {
            {"color", QZJWVariant(QZJWColor{0.0f, 1.0f, 0.0f, 1.0f}), QZGenericValueKind::Color,
             QZGenericValueKind::Color,
             [](RenderEffect& e, const QZJWVariant& v) {
                 const QZJWColor c = v.getColor();
                 static_cast<ChromaKeyEffect&>(e).setKeyColor(Orvane::Core::Color(c.r, c.g, c.b, c.a));
             }},
        };
        // The shared rows follow "color". Their strengths are multiplied by 1000 when pushed: the
        // defaults 0.15, 0.07 and 0.3 arrive as 150, 70 and 300.
        for (QZGenericAttribute& row :
             QZKeyAttributes<ChromaKeyEffect>::rows(QZJWVariant(0.15), QZJWVariant(0.07), QZJWVariant(0.3))) {
            t.push_back(row);
        }
        return t;
    }();
    return rows;
}

RenderEffect* QZChromaKeyEffect::createEffect(QZRenderTrackImpl* track) {
    return new ChromaKeyEffect(track);
}

} // namespace QZEdit
