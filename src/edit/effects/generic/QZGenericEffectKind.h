// The three constructors every generic effect kind offers, for a kind
// `Self` that names its type (kGenericType) and its attribute table
// (table()) and makes its render effect (createEffect).
#pragma once

#include <rapidjson/document.h>

#include "edit/effects/QZGenericEffectImpl.h"

namespace QZEdit {

template <class Self> class QZGenericEffectKind : public QZGenericEffectImpl {
public:
    // The kind's defaults, stored and pushed.
    explicit QZGenericEffectKind(QZRenderTrackImpl* track) : QZGenericEffectImpl(track, Self::kGenericType) {
        constructFresh();
    }
    // One "gens" element: the defaults, then the element's attributes.
    QZGenericEffectKind(QZRenderTrackImpl* track, const rapidjson::Value& value)
        : QZGenericEffectImpl(track, Self::kGenericType) {
        constructFromJson(value);
    }
    // A copy for `track` with a new uuid and the same attribute values.
    QZGenericEffectKind(QZRenderTrackImpl* track, const Self& other) : QZGenericEffectImpl(track, other) {
        constructCopy(other);
    }

protected:
    const QZGenericAttributeTable& attributeTable() const override { return Self::table(); }
};

} // namespace QZEdit
