#pragma once

#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

// Axis-aligned 3D box. The empty box has min = (F, F, F) and max = (−F, −F, −F),
// F the largest finite float.
class Box3 {
public:
    Vec3 min;
    Vec3 max;

    Box3();
    Box3(const Vec3& vmin, const Vec3& vmax) : min(vmin), max(vmax) {}
    Box3(const Box3& other) = default;
    Box3& operator=(const Box3& other) = default;

    void set(const Vec3& vmin, const Vec3& vmax) { min = vmin; max = vmax; }
    bool operator==(const Box3& b) const;

    void makeEmpty();
    void expandByPoint(const Vec3& p);
    void setFromPoints(const Vec3* points, int n);
    // count floats, taken as triples.
    void setFromArray(const float* a, int count);
    void setFromCenterAndSize(const Vec3& center, const Vec3& size);
    bool isEmpty() const;
    Vec3 getCenter() const;
    Vec3 getSize() const;
    void expandByVector(const Vec3& v);
    void expandByScalar(float s);
    void translate(const Vec3& v);
    bool containsPoint(const Vec3& p) const;
    bool containsBox(const Box3& b) const;
    bool intersectsBox(const Box3& b) const;
    Vec3 getParameter(const Vec3& p) const;
    Vec3 clampPoint(Vec3 p) const;
    float distanceToPoint(const Vec3& p) const;
    // In place: becomes the intersection, or the empty box.
    void intersects(const Box3& b);
    // In place: becomes the union.
    void unionBox(const Box3& b);
};

} // namespace Core
} // namespace Orvane
