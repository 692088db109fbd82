/*
 * Geometry on float rectangles stored as left, top, width and height, with the right and bottom
 * edges computed when needed as x + z and y + w. Union, inclusion and intersection work on edges,
 * then convert back to sizes. No method rejects a negative size; isEmpty detects one.
 */
#include "foundation/Rect.h"

#include <algorithm>
#include <cmath>

namespace Orvane {
namespace Core {

bool Rect::operator==(const Rect& r) const {
    // The tolerance is absolute: from magnitude 16 up, neighbouring floats lie further apart than
    // this, so only equal values pass. A NaN component makes the result false.
    const float kEpsilon = 1e-6f;
    return std::fabs(x - r.x) <= kEpsilon && std::fabs(y - r.y) <= kEpsilon &&
           std::fabs(z - r.z) <= kEpsilon && std::fabs(w - r.w) <= kEpsilon;
}

bool Rect::operator!=(const Rect& r) const {
    return !(*this == r);
}

float Rect::getCenterX() const { return x + z * 0.5f; }
float Rect::getCenterY() const { return y + w * 0.5f; }
Vec2 Rect::getCenter() const { return Vec2(getCenterX(), getCenterY()); }
void Rect::setCenterX(float c) { x = c - z * 0.5f; }
void Rect::setCenterY(float c) { y = c - w * 0.5f; }

void Rect::setCenter(const Vec2& c) {
    setCenterX(c.x);
    setCenterY(c.y);
}

Vec2 Rect::getTopLeft() const { return Vec2(x, y); }
Vec2 Rect::getTopRight() const { return Vec2(x + z, y); }
Vec2 Rect::getBottomLeft() const { return Vec2(x, y + w); }
Vec2 Rect::getBottomRight() const { return Vec2(x + z, y + w); }

float Rect::getArea() const {
    return z * w;
}

bool Rect::isEmpty() const {
    return z <= 0.0f || w <= 0.0f;
}

bool Rect::containsRect(const Rect& r) const {
    return r.x >= x && r.y >= y && r.x + r.z <= x + z && r.y + r.w <= y + w;
}

bool Rect::containsPoint(const Vec2& p) const {
    return x <= p.x && p.x <= x + z && y <= p.y && p.y <= y + w;
}

bool Rect::intersects(const Rect& r) const {
    return r.x + r.z > x && r.y + r.w > y && r.x < x + z && r.y < y + w;
}

bool Rect::touches(const Rect& r) const {
    return x <= r.x + r.z && y <= r.y + r.w && r.x <= x + z && r.y <= y + w;
}

// Disjoint rectangles give a negative size: spans 0 to 10 and 20 to 25 yield left 20 and width
// -10, which isEmpty reports.
Rect Rect::intersect(const Rect& r) const {
    float left = std::max(x, r.x);
    float top = std::max(y, r.y);
    float right = std::min(x + z, r.x + r.z);
    float bottom = std::min(y + w, r.y + r.w);
    return Rect(left, top, right - left, bottom - top);
}

// An empty operand still counts by its position: (0, 0, 0, 0) united with (5, 5, 2, 2) gives (0,
// 0, 7, 7).
Rect Rect::unite(const Rect& r) const {
    float left = std::min(x, r.x);
    float top = std::min(y, r.y);
    float right = std::max(x + z, r.x + r.z);
    float bottom = std::max(y + w, r.y + r.w);
    return Rect(left, top, right - left, bottom - top);
}

void Rect::include(const Vec2& p) {
    float left = std::min(x, p.x);
    float top = std::min(y, p.y);
    float right = std::max(x + z, p.x);
    float bottom = std::max(y + w, p.y);
    set(left, top, right - left, bottom - top);
}

Rect Rect::getInclude(const Vec2& p) const {
    Rect out(*this);
    out.include(p);
    return out;
}

Rect Rect::expand(const Vec2& margin) const {
    return Rect(x - margin.x, y - margin.y, z + 2.0f * margin.x, w + 2.0f * margin.y);
}

Rect Rect::expand(float margin) const {
    return expand(Vec2(margin, margin));
}

Rect Rect::scale(float sx, float sy) const {
    // Each margin applies on both sides: width 10 with sx 2 gives margin 10 and width 30.
    return expand(Vec2(z * sx - z, w * sy - w));
}

} // namespace Core
} // namespace Orvane
