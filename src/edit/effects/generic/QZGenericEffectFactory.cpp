/*
 * Turns a generic effect type into an object of the matching class. The three factory methods look
 * up the type's row in one static table and call the row's function for a fresh effect, one read
 * from JSON or a copy. The result comes from new, so the caller has to take ownership of it.
 */
#include "edit/effects/generic/QZGenericEffectFactory.h"

#include "edit/effects/generic/QZChromaKeyEffect.h"
#include "edit/effects/generic/QZColorAdjustmentEffect.h"
#include "edit/effects/generic/QZFaceBeautyEffect.h"
#include "edit/effects/generic/QZGaussianBlurEffect.h"
#include "edit/effects/generic/QZMultipleColorKeyEffect.h"
#include "edit/effects/generic/QZTrackMatteEffect.h"

namespace QZEdit {

namespace {

// The ways to construct one kind, as plain functions that hide its class behind
// QZGenericEffectImpl.
struct KindRow {
    QZGenericEffectImpl* (*create)(QZRenderTrackImpl* track);
    QZGenericEffectImpl* (*fromJson)(QZRenderTrackImpl* track, const rapidjson::Value& value);
    QZGenericEffectImpl* (*copy)(QZRenderTrackImpl* track, const QZGenericEffectImpl& other);
};

template <class Kind> KindRow kindRow() {
    return {[](QZRenderTrackImpl* track) -> QZGenericEffectImpl* { return new Kind(track); },
            [](QZRenderTrackImpl* track, const rapidjson::Value& value) -> QZGenericEffectImpl* {
                return new Kind(track, value);
            },
            [](QZRenderTrackImpl* track, const QZGenericEffectImpl& other) -> QZGenericEffectImpl* {
                // The cast is unchecked: `other` must be of this row's kind, which
                // QZGenericEffectFactory::copy ensures by choosing the row from other's own type.
                return new Kind(track, static_cast<const Kind&>(other));
            }};
}

// Indexed by QZJWGenericEffectType.
const KindRow* rowFor(QZJWGenericEffectType type) {
    // The order must follow the enum's numbers: swapping two rows would make the wrong class for
    // both types.
    static const KindRow rows[] = {
        kindRow<QZColorAdjustmentEffect>(),  kindRow<QZChromaKeyEffect>(),
        kindRow<QZGaussianBlurEffect>(),     kindRow<QZFaceBeautyEffect>(),
        kindRow<QZMultipleColorKeyEffect>(), kindRow<QZTrackMatteEffect>(),
    };
    // As an unsigned number a negative type is huge, so one comparison covers both ends: -1
    // becomes 4294967295 and gets null, as 6 does.
    const auto index = static_cast<uint32_t>(type);
    return index < sizeof(rows) / sizeof(rows[0]) ? &rows[index] : nullptr;
}

} // namespace

QZGenericEffectImpl* QZGenericEffectFactory::create(QZJWGenericEffectType type, QZRenderTrackImpl* track) {
    const KindRow* row = rowFor(type);
    return row != nullptr ? row->create(track) : nullptr;
}

QZGenericEffectImpl* QZGenericEffectFactory::createFromJson(QZJWGenericEffectType type,
                                                            QZRenderTrackImpl* track,
                                                            const rapidjson::Value& value) {
    const KindRow* row = rowFor(type);
    return row != nullptr ? row->fromJson(track, value) : nullptr;
}

QZGenericEffectImpl* QZGenericEffectFactory::copy(QZRenderTrackImpl* track,
                                                  const QZGenericEffectImpl& other) {
    const KindRow* row = rowFor(other.genericEffectType());
    return row != nullptr ? row->copy(track, other) : nullptr;
}

} // namespace QZEdit
