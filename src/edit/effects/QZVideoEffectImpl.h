// A video effect of a track. Built from a
// resource package; until such packages exist only copies of live effects
// enter a list.
#pragma once

#include "edit/effects/QZEffectKind.h"

namespace QZEdit {

class QZVideoEffectImpl : public QZEffectKind<QZJWVideoEffect, QZVideoEffectImpl> {
public:
    explicit QZVideoEffectImpl(QZRenderTrackImpl* track) : QZEffectKind(track) {}
    QZVideoEffectImpl(QZRenderTrackImpl* track, const QZVideoEffectImpl& other)
        : QZEffectKind(track, other) {}
};

} // namespace QZEdit
