#pragma once

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

// 2D affine transform: x′ = a·x + b·y + tx, y′ = c·x + d·y + ty. Angles in degrees.
// In P·Q, Q applies first; the modifiers premultiply, so they act before the
// steps already in the transform.
class Affine {
public:
    float a;
    float b;
    float tx;
    float c;
    float d;
    float ty;

    explicit Affine(bool identity = true);
    // Values column by column: a, c, b, d, tx, ty.
    Affine(float va, float vc, float vb, float vd, float vtx, float vty);
    Affine(const Affine& other) = default;
    Affine& operator=(const Affine& other) = default;

    bool operator==(const Affine& o) const;

    void set(float va, float vc, float vb, float vd, float vtx, float vty);
    // T(position)·R(degrees)·S(scale)·T(−anchor).
    void set(const Vec2& anchor, const Vec2& position, const Vec2& scale, float degrees);
    void setTranslate(float vtx, float vty);
    void setScale(float sx, float sy);
    void setRotate(float degrees);
    void setSkewX(float degrees);
    void setSkewY(float degrees);

    // this ← o·this.
    void multiply(const Affine& o);
    // this ← this·o.
    void premultiply(const Affine& o);
    void translate(float vtx, float vty);
    void scale(float sx, float sy);
    void rotate(float degrees);
    void skewX(float degrees);
    void skewY(float degrees);

    // False (out untouched) when |det| < 1e-6.
    bool inverse(Affine& out) const;
    // The identity when |det| < 1e-6.
    Affine getInverse() const;
    float averageScale() const;

    void transform(Vec2& p) const;
    Vec2 getTransform(const Vec2& p) const;
    void transform(float x, float y, float* outX, float* outY) const;
    void transform(float& x, float& y) const;
};

} // namespace Core
} // namespace Orvane
