// The attributes both colour keys share, pushed alike into either key
// effect: strengths in thousandths, edge widths in whole pixels.
#pragma once

#include "composition/effects/RenderEffect.h"
#include "edit/effects/generic/QZGenericAttribute.h"

namespace QZEdit {

template <class Key> struct QZKeyAttributes {
    static Key& key(Orvane::Core::RenderEffect& effect) { return static_cast<Key&>(effect); }

    // "edge_feather", "edge_thin", "similarity", "smoothness", "spill_reduce"
    // with the given strength defaults, in name order.
    static QZGenericAttributeTable rows(const QZJWVariant& similarity, const QZJWVariant& smoothness,
                                        const QZJWVariant& spill) {
        using Kind = QZGenericValueKind;
        return {
            {"edge_feather", QZJWVariant(int32_t(0)), Kind::Number, Kind::Number,
             [](Orvane::Core::RenderEffect& e, const QZJWVariant& v) { key(e).setEdgeFeather(v.getInt()); }},
            {"edge_thin", QZJWVariant(int32_t(0)), Kind::Number, Kind::Number,
             [](Orvane::Core::RenderEffect& e, const QZJWVariant& v) {
                 key(e).setEdgeThin(static_cast<float>(v.getInt()));
             }},
            {"similarity", similarity, Kind::Number, Kind::Number,
             [](Orvane::Core::RenderEffect& e, const QZJWVariant& v) {
                 key(e).setSimilarity(v.getFloat() * 1000.0f);
             }},
            {"smoothness", smoothness, Kind::Number, Kind::Number,
             [](Orvane::Core::RenderEffect& e, const QZJWVariant& v) {
                 key(e).setSmoothness(v.getFloat() * 1000.0f);
             }},
            {"spill_reduce", spill, Kind::Number, Kind::Number,
             [](Orvane::Core::RenderEffect& e, const QZJWVariant& v) {
                 key(e).setSpillReduce(v.getFloat() * 1000.0f);
             }},
        };
    }
};

} // namespace QZEdit
