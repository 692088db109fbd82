// An in or out animation of a track. Built from a
// resource package; until such packages exist only copies of live effects
// enter a list.
#pragma once

#include "edit/effects/QZEffectKind.h"

namespace QZEdit {

class QZAnimationEffectImpl : public QZEffectKind<QZJWAnimationEffect, QZAnimationEffectImpl> {
public:
    explicit QZAnimationEffectImpl(QZRenderTrackImpl* track) : QZEffectKind(track) {}
    QZAnimationEffectImpl(QZRenderTrackImpl* track, const QZAnimationEffectImpl& other)
        : QZEffectKind(track, other) {}
};

} // namespace QZEdit
