#pragma once

#include "edit/values/QZJWTypes.h"
#include "postprocess/QZGeometry.h"

// The host's double-precision geometry and the engine's single-precision
// values of the same meaning.

inline QZEdit::QZJWVec2 toEngineVec2(const QZPoint& p) {
    return QZEdit::QZJWVec2{static_cast<float>(p.x), static_cast<float>(p.y)};
}

inline QZPoint fromEngineVec2(const QZEdit::QZJWVec2& p) {
    return QZPoint{p.x, p.y};
}

// Affine transforms: same member order and meaning.
inline QZEdit::QZJWAffine toEngineAffine(const QZAffineTransform& t) {
    return QZEdit::QZJWAffine{static_cast<float>(t.a), static_cast<float>(t.b),  static_cast<float>(t.c),
                              static_cast<float>(t.d), static_cast<float>(t.tx), static_cast<float>(t.ty)};
}

inline QZAffineTransform fromEngineAffine(const QZEdit::QZJWAffine& t) {
    return QZAffineTransform{t.a, t.b, t.c, t.d, t.tx, t.ty};
}
