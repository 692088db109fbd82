// A generic adjustment of a track, of one of the QZJWGenericEffectType kinds.
#pragma once

#include "edit/effects/QZEffectKind.h"

namespace QZEdit {

class QZGenericEffectImpl : public QZEffectKind<QZJWGenericEffect, QZGenericEffectImpl> {
public:
    QZGenericEffectImpl(QZRenderTrackImpl* track, QZJWGenericEffectType type)
        : QZEffectKind(track), mType(type) {}
    QZGenericEffectImpl(QZRenderTrackImpl* track, const QZGenericEffectImpl& other)
        : QZEffectKind(track, other), mType(other.mType) {}

    QZJWGenericEffectType type() const { return mType; }

private:
    QZJWGenericEffectType mType;
};

} // namespace QZEdit
