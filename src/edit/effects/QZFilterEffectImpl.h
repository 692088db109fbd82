// A filter of a track's colour-grading list. Built from a
// resource package; until such packages exist only copies of live effects
// enter a list.
#pragma once

#include "edit/effects/QZEffectKind.h"

namespace QZEdit {

class QZFilterEffectImpl : public QZEffectKind<QZJWFilterEffect, QZFilterEffectImpl> {
public:
    explicit QZFilterEffectImpl(QZRenderTrackImpl* track) : QZEffectKind(track) {}
    QZFilterEffectImpl(QZRenderTrackImpl* track, const QZFilterEffectImpl& other)
        : QZEffectKind(track, other) {}
};

} // namespace QZEdit
