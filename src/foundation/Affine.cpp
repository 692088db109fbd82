/*
 * Implements a 2D affine matrix with rows (a, b, tx) and (c, d, ty). The set functions overwrite
 * all six values, while translate, scale, rotate and the skews build such a matrix and fold it in
 * through premultiply, so the last one called acts first on a point. The inverse is worked out in
 * double and stored as float.
 */
#include "foundation/Affine.h"

#include <cmath>

namespace Orvane {
namespace Core {

namespace {
const float kAffineDegToRad = 0.017453292f;
const float kAffineEpsilon = 1e-6f;
} // namespace

Affine::Affine(bool identity) {
    if (identity) {
        set(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    } else {
        set(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

Affine::Affine(float va, float vc, float vb, float vd, float vtx, float vty)
    : a(va), b(vb), tx(vtx), c(vc), d(vd), ty(vty) {}

bool Affine::operator==(const Affine& o) const {
    // The tolerance is absolute: from 16 up, neighbouring floats lie further apart than 1e-6, so
    // such values must match exactly.
    return std::fabs(a - o.a) <= kAffineEpsilon && std::fabs(b - o.b) <= kAffineEpsilon &&
           std::fabs(tx - o.tx) <= kAffineEpsilon && std::fabs(c - o.c) <= kAffineEpsilon &&
           std::fabs(d - o.d) <= kAffineEpsilon && std::fabs(ty - o.ty) <= kAffineEpsilon;
}

void Affine::set(float va, float vc, float vb, float vd, float vtx, float vty) {
    a = va;
    c = vc;
    b = vb;
    d = vd;
    tx = vtx;
    ty = vty;
}

void Affine::set(const Vec2& anchor, const Vec2& position, const Vec2& scale, float degrees) {
    float r = degrees * kAffineDegToRad;
    float cr = std::cos(r);
    float sr = std::sin(r);
    set(cr * scale.x, sr * scale.x, -sr * scale.y, cr * scale.y, position.x, position.y);
    // Called last so that it acts first, bringing the anchor to the origin. Anchor (10, 0),
    // position (100, 50), scale 2 and 90 degrees give tx = 100 and ty = 30, and the anchor lands
    // on (100, 50).
    translate(-anchor.x, -anchor.y);
}

void Affine::setTranslate(float vtx, float vty) {
    set(1.0f, 0.0f, 0.0f, 1.0f, vtx, vty);
}

void Affine::setScale(float sx, float sy) {
    set(sx, 0.0f, 0.0f, sy, 0.0f, 0.0f);
}

void Affine::setRotate(float degrees) {
    float r = degrees * kAffineDegToRad;
    float cr = std::cos(r);
    float sr = std::sin(r);
    set(cr, sr, -sr, cr, 0.0f, 0.0f);
}

void Affine::setSkewX(float degrees) {
    set(1.0f, 0.0f, std::tan(degrees * kAffineDegToRad), 1.0f, 0.0f, 0.0f);
}

void Affine::setSkewY(float degrees) {
    set(1.0f, std::tan(degrees * kAffineDegToRad), 0.0f, 1.0f, 0.0f, 0.0f);
}

void Affine::multiply(const Affine& o) {
    // All six results are worked out before a field is written, because later lines need the old
    // values; this also lets o be *this.
    float na = o.a * a + o.b * c;
    float nb = o.a * b + o.b * d;
    float ntx = o.a * tx + o.b * ty + o.tx;
    float nc = o.c * a + o.d * c;
    float nd = o.c * b + o.d * d;
    float nty = o.c * tx + o.d * ty + o.ty;
    a = na;
    b = nb;
    tx = ntx;
    c = nc;
    d = nd;
    ty = nty;
}

void Affine::premultiply(const Affine& o) {
    Affine result(o);
    result.multiply(*this);
    *this = result;
}

void Affine::translate(float vtx, float vty) {
    Affine t;
    t.setTranslate(vtx, vty);
    // The shift passes through the existing matrix: after a scale by 2, translate(5, 0) adds 10 to
    // tx.
    premultiply(t);
}

void Affine::scale(float sx, float sy) {
    Affine t;
    t.setScale(sx, sy);
    premultiply(t);
}

void Affine::rotate(float degrees) {
    Affine t;
    t.setRotate(degrees);
    premultiply(t);
}

void Affine::skewX(float degrees) {
    Affine t;
    t.setSkewX(degrees);
    premultiply(t);
}

void Affine::skewY(float degrees) {
    Affine t;
    t.setSkewY(degrees);
    premultiply(t);
}

bool Affine::inverse(Affine& out) const {
    // The local copies let out be this same object.
    double da = a, db = b, dc = c, dd = d, dtx = tx, dty = ty;
    double det = da * dd - db * dc;
    // A uniform scale of 0.0005 has determinant 2.5e-7 and is refused; a mirror with determinant
    // -1 is inverted.
    if (-1e-6 < det && det < 1e-6) {
        return false;
    }
    double k = 1.0 / det;
    out.a = static_cast<float>(dd * k);
    out.b = static_cast<float>(-db * k);
    out.tx = static_cast<float>((db * dty - dd * dtx) * k);
    out.c = static_cast<float>(-dc * k);
    out.d = static_cast<float>(da * k);
    out.ty = static_cast<float>((dc * dtx - da * dty) * k);
    return true;
}

Affine Affine::getInverse() const {
    Affine out(true);
    // The result is dropped, so a caller that must tell a failure from a true identity needs
    // inverse itself.
    inverse(out);
    return out;
}

float Affine::averageScale() const {
    // Mean length of the rows (a, b) and (c, d): scales 2 and 4 give 3, but about 3.1623 when a 45
    // degree rotation follows them. Mirroring does not show.
    float mean = (std::sqrt(a * a + b * b) + std::sqrt(c * c + d * d)) * 0.5f;
    return std::round(mean * 10000.0f) / 10000.0f;
}

void Affine::transform(Vec2& p) const {
    transform(p.x, p.y);
}

Vec2 Affine::getTransform(const Vec2& p) const {
    Vec2 out(p);
    transform(out);
    return out;
}

void Affine::transform(float x, float y, float* outX, float* outY) const {
    float nx = a * x + b * y + tx;
    float ny = c * x + d * y + ty;
    *outX = nx;
    *outY = ny;
}

void Affine::transform(float& x, float& y) const {
    // Both sums need the old x and y, so neither is stored until both are done.
    float nx = a * x + b * y + tx;
    float ny = c * x + d * y + ty;
    x = nx;
    y = ny;
}

} // namespace Core
} // namespace Orvane
