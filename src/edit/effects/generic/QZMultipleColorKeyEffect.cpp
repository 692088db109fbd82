/*
 * Describes the attributes of the key for several colours and makes its render effect. The colours
 * arrive as one text, which keyColours splits before they are pushed; the strengths and edge
 * widths come from the shared key rows.
 */
#include "edit/effects/generic/QZMultipleColorKeyEffect.h"

#include <string>
#include <vector>

#include "edit/effects/generic/QZKeyAttributes.h"
#include "edit/tracks/QZRenderTrackImpl.h"
#include "effects/MultipleColorKeyEffect.h"

namespace QZEdit {

using Orvane::Core::Color;
using Orvane::Core::MultipleColorKeyEffect;
using Orvane::Core::RenderEffect;

namespace {

// Every piece between ";" is a colour: a trailing ";" adds an empty piece,
// which (like any text that is no "#" colour) reads as opaque white.
std::vector<Color> keyColours(const std::string& text) {
    // The list is never empty: "" gives one piece, "#00FF00;#FF0000" gives two, and "#00FF00;"
    // gives green and white. The number of pieces is not limited here.
    std::vector<Color> colours;
    size_t from = 0;
    for (;;) {
        const size_t end = text.find(';', from);
        colours.emplace_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) {
            return colours;
        }
        from = end + 1;
    }
}

} // namespace

const QZGenericAttributeTable& QZMultipleColorKeyEffect::table() {
    static const QZGenericAttributeTable rows = [] {
        // "colors_str" stores any value but pushes only a string, so a number set here is kept
        // without reaching the effect.
        QZGenericAttributeTable t = {
            {"colors_str", QZJWVariant(std::string("#00FF00")), QZGenericValueKind::Any,
             QZGenericValueKind::String,
             [](RenderEffect& e, const QZJWVariant& v) {
                 static_cast<MultipleColorKeyEffect&>(e).setKeyColor(keyColours(v.getString()));
             }},
        };
        // The strengths are multiplied by 1000 when pushed: a similarity of 0.01 arrives as about
        // 10, the other two as 0.
        for (QZGenericAttribute& row : QZKeyAttributes<MultipleColorKeyEffect>::rows(
                 QZJWVariant(0.01f), QZJWVariant(0.0f), QZJWVariant(0.0f))) {
            t.push_back(row);
        }
        return t;
    }();
    return rows;
}

RenderEffect* QZMultipleColorKeyEffect::createEffect(QZRenderTrackImpl* track) {
    return new MultipleColorKeyEffect(track);
}

} // namespace QZEdit
