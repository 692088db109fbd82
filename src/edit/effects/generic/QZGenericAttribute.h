// One row of a generic effect kind's attribute table: the name, the default
// stored by a reset, the values the attribute stores, the values it pushes
// and how such a value reaches the wrapped render effect.
#pragma once

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "edit/values/QZJWVariant.h"

namespace Orvane {
namespace Core {
class RenderEffect;
} // namespace Core
} // namespace Orvane

namespace QZEdit {

enum class QZGenericValueKind {
    // Bool, integer, float or double; never infinite or NaN.
    Number,
    Color,
    String,
    // A string naming a local file: no NUL byte and no "scheme:" prefix,
    // which would let the media readers reach past the file system.
    LocalPath,
    // Anything is stored; the push decides what it uses.
    Any,
};

struct QZGenericAttribute {
    const char* name;
    QZJWVariant defaultValue;
    QZGenericValueKind accepts;
    // A stored value of another kind is kept but reaches nothing.
    QZGenericValueKind pushes;
    // Pushes a value of the `pushes` kind into the kind's render effect.
    void (*push)(Orvane::Core::RenderEffect& effect, const QZJWVariant& value);
};

using QZGenericAttributeTable = std::vector<QZGenericAttribute>;

// Empty, or a file path without a NUL byte and without a URL scheme.
inline bool QZIsLocalPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) {
        return false;
    }
    const size_t colon = path.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(path[0]))) {
        return true;
    }
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!std::isalnum(c) && c != '+' && c != '.' && c != '-') {
            return true;
        }
    }
    return false;
}

inline bool QZGenericValueFits(QZGenericValueKind kind, const QZJWVariant& value) {
    switch (kind) {
    case QZGenericValueKind::Number:
        return value.isNumber() && std::isfinite(value.getDouble());
    case QZGenericValueKind::Color:
        return value.isColor();
    case QZGenericValueKind::String:
        return value.isString();
    case QZGenericValueKind::LocalPath:
        return value.isString() && QZIsLocalPath(value.getString());
    case QZGenericValueKind::Any:
        return true;
    }
    return false;
}

} // namespace QZEdit
