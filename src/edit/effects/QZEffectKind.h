// The shape every effect kind of a track's lists takes: its public
// interface, the shared implementation under the interface's effect type,
// and a copy of its own kind. Until a kind has its package it has none, and
// its JSON is the bare {"base": {...}}.
#pragma once

#include "edit/effects/QZBaseEffectImpl.h"

namespace QZEdit {

template <class Public, class Self> class QZEffectKind : public Public, public QZBaseEffectImpl {
public:
    explicit QZEffectKind(QZRenderTrackImpl* track) : QZBaseEffectImpl(track, Public::kEffectType) {}
    QZEffectKind(QZRenderTrackImpl* track, const QZEffectKind& other) : QZBaseEffectImpl(track, other) {}

    QZBaseEffectImpl* copyFor(QZRenderTrackImpl* track) const override {
        return new Self(track, static_cast<const Self&>(*this));
    }
    QZPackage* package() override { return nullptr; }
    void toJson(QZJsonWriter& writer) override {
        writer.StartObject();
        QZBaseEffectImpl::toJson(writer);
        writer.EndObject();
    }
};

} // namespace QZEdit
