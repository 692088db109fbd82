// A generic adjustment of a track, of one of the QZJWGenericEffectType kinds.
#pragma once

#include "edit/effects/QZEffectKind.h"

namespace QZEdit {

class QZGenericEffectImpl : public QZEffectKind<QZJWGenericEffect, QZGenericEffectImpl> {
public:
    QZGenericEffectImpl(QZRenderTrackImpl* track, QZJWGenericEffectType type)
        : QZEffectKind(track), mGenericType(type) {}
    QZGenericEffectImpl(QZRenderTrackImpl* track, const QZGenericEffectImpl& other)
        : QZEffectKind(track, other), mGenericType(other.mGenericType) {}

    QZJWGenericEffectType genericEffectType() const { return mGenericType; }

private:
    QZJWGenericEffectType mGenericType;
};

} // namespace QZEdit
