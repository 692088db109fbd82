// Makes generic effects by kind: one row per QZJWGenericEffectType.
#pragma once

#include <rapidjson/document.h>

#include "edit/effects/QZJWEffect.h"

namespace QZEdit {

class QZGenericEffectImpl;
class QZRenderTrackImpl;

class QZGenericEffectFactory {
public:
    // Each returns null for a type outside 0 to 5.
    static QZGenericEffectImpl* create(QZJWGenericEffectType type, QZRenderTrackImpl* track);
    static QZGenericEffectImpl* createFromJson(QZJWGenericEffectType type, QZRenderTrackImpl* track,
                                               const rapidjson::Value& value);
    // A copy of `other` for `track`, of other's kind.
    static QZGenericEffectImpl* copy(QZRenderTrackImpl* track, const QZGenericEffectImpl& other);
};

} // namespace QZEdit
