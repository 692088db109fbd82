#pragma once

#include "foundation/Vec2.h"
#include "foundation/Vec4.h"

namespace Orvane {
namespace Core {

// Float rectangle, y down: x left, y top, z width, w height.
class Rect : public Vec4 {
public:
    Rect() : Vec4() {}
    Rect(const Vec2& point, const Vec2& size) : Vec4(point.x, point.y, size.x, size.y) {}
    Rect(float left, float top, float width, float height) : Vec4(left, top, width, height) {}
    Rect(const Rect& other) = default;
    Rect& operator=(const Rect& other) = default;

    // Each component within 1e-6.
    bool operator==(const Rect& r) const;
    bool operator!=(const Rect& r) const;

    Vec2 getPoint() const { return Vec2(x, y); }
    void setPoint(const Vec2& p) { x = p.x; y = p.y; }
    Vec2 getSize() const { return Vec2(z, w); }
    void setSize(const Vec2& s) { z = s.x; w = s.y; }

    float getLeft() const { return x; }
    float getTop() const { return y; }
    float getRight() const { return x + z; }
    float getBottom() const { return y + w; }
    // Move the rectangle; the size stays.
    void setLeft(float v) { x = v; }
    void setTop(float v) { y = v; }
    // Resize; the opposite edge stays.
    void setRight(float v) { z = v - x; }
    void setBottom(float v) { w = v - y; }

    float getCenterX() const;
    float getCenterY() const;
    Vec2 getCenter() const;
    void setCenterX(float c);
    void setCenterY(float c);
    void setCenter(const Vec2& c);

    Vec2 getTopLeft() const;
    Vec2 getTopRight() const;
    Vec2 getBottomLeft() const;
    Vec2 getBottomRight() const;

    float getArea() const;
    bool isEmpty() const;
    bool containsRect(const Rect& r) const;
    bool containsPoint(const Vec2& p) const;
    // Open: a shared edge does not intersect.
    bool intersects(const Rect& r) const;
    // Closed: a shared edge or corner touches.
    bool touches(const Rect& r) const;
    Rect intersect(const Rect& r) const;
    Rect unite(const Rect& r) const;
    void include(const Vec2& p);
    Rect getInclude(const Vec2& p) const;
    Rect expand(const Vec2& margin) const;
    Rect expand(float margin) const;
    // Every side moves outward by the change of size; the centre stays.
    Rect scale(float sx, float sy) const;
};

} // namespace Core
} // namespace Orvane
