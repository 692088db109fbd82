// A track animation: motion applied to the track's transform. Built from a
// resource package; until such packages exist only copies of live effects
// enter a list.
#pragma once

#include "edit/effects/QZEffectKind.h"

namespace QZEdit {

class QZTrackAnimationEffectImpl : public QZEffectKind<QZJWTrackAnimationEffect, QZTrackAnimationEffectImpl> {
public:
    explicit QZTrackAnimationEffectImpl(QZRenderTrackImpl* track) : QZEffectKind(track) {}
    QZTrackAnimationEffectImpl(QZRenderTrackImpl* track, const QZTrackAnimationEffectImpl& other)
        : QZEffectKind(track, other) {}
};

} // namespace QZEdit
