/*
 * Offers the matte's "path" and "type" and makes the TrackMatteEffect both are pushed into.
 */
#include "edit/effects/generic/QZTrackMatteEffect.h"

#include "edit/tracks/QZRenderTrackImpl.h"
#include "effects/TrackMatteEffect.h"

namespace QZEdit {

using Orvane::Core::RenderEffect;
using Orvane::Core::TrackMatteEffect;

const QZGenericAttributeTable& QZTrackMatteEffect::table() {
    // "path" both accepts and pushes LocalPath only: "mattes/a.png" fits, while a text such as
    // "http:a.png" is no local path because of its scheme. The empty default fits too.
    static const QZGenericAttributeTable rows = {
        {"path", QZJWVariant(std::string()), QZGenericValueKind::LocalPath, QZGenericValueKind::LocalPath,
         [](RenderEffect& e, const QZJWVariant& v) {
             static_cast<TrackMatteEffect&>(e).setMatteFile(v.getString());
         }},
        {"type", QZJWVariant(int32_t(0)), QZGenericValueKind::Number, QZGenericValueKind::Number,
         [](RenderEffect& e, const QZJWVariant& v) {
             static_cast<TrackMatteEffect&>(e).setMatteType(v.getInt());
         }},
    };
    return rows;
}

RenderEffect* QZTrackMatteEffect::createEffect(QZRenderTrackImpl* track) {
    return new TrackMatteEffect(track);
}

} // namespace QZEdit
