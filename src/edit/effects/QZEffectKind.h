// The shape every effect kind of a track's lists takes: its public
// interface, the shared implementation, and a copy of its own kind.
#pragma once

#include "edit/effects/QZEffectImpl.h"

namespace QZEdit {

template <class Public, class Self> class QZEffectKind : public Public, public QZEffectImpl {
public:
    explicit QZEffectKind(QZRenderTrackImpl* track) : QZEffectImpl(track) {}
    QZEffectKind(QZRenderTrackImpl* track, const QZEffectKind& other) : QZEffectImpl(track, other) {}

    QZEffectImpl* copyFor(QZRenderTrackImpl* track) const override {
        return new Self(track, static_cast<const Self&>(*this));
    }
};

} // namespace QZEdit
