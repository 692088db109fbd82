/*
 * Keeps an axis-aligned box as two corners and offers growing, moving, combining and querying on
 * them. The inverted empty box is the neutral start: growing it by a first point or box replaces
 * both corners, so no method needs a "first time" flag. Methods that fill the box from data reset
 * it to that state first, and intersects returns to it when nothing is left.
 */
#include "foundation/Box3.h"

#include <limits>

namespace Orvane {
namespace Core {

namespace {
const float kLargest = std::numeric_limits<float>::max();
} // namespace

Box3::Box3() : min(kLargest), max(-kLargest) {}

bool Box3::operator==(const Box3& b) const {
    return min == b.min && max == b.max;
}

void Box3::makeEmpty() {
    min.set(kLargest, kLargest, kLargest);
    max.set(-kLargest, -kLargest, -kLargest);
}

void Box3::expandByPoint(const Vec3& p) {
    min.getMin(p);
    max.getMax(p);
}

void Box3::setFromPoints(const Vec3* points, int n) {
    makeEmpty();
    if (points == nullptr || n <= 0) {
        return;
    }
    min = points[0];
    max = points[0];
    for (int i = 1; i < n; ++i) {
        expandByPoint(points[i]);
    }
}

// A count of 7 reads the triples at 0 and 3 and ignores the last float; a count below 3 leaves the
// box empty.
void Box3::setFromArray(const float* a, int count) {
    makeEmpty();
    if (a == nullptr) {
        return;
    }
    // Only whole triples are read.
    for (int i = 0; i + 2 < count; i += 3) {
        expandByPoint(Vec3(a[i], a[i + 1], a[i + 2]));
    }
}

// size is the full extent: center (1,1,1) with size (2,4,6) gives min (0,-1,-2) and max (2,3,4).
void Box3::setFromCenterAndSize(const Vec3& center, const Vec3& size) {
    Vec3 half = size * 0.5f;
    min = center - half;
    max = center + half;
}

bool Box3::isEmpty() const {
    if (max.x < min.x || max.y < min.y || max.z < min.z) {
        return true;
    }
    // A box with both corners at the origin also counts as empty, while a single-point box
    // elsewhere does not.
    return min.isZero() && max.isZero();
}

Vec3 Box3::getCenter() const {
    return (min + max) * 0.5f;
}

// On the empty box the subtraction overflows to minus infinity on each axis; getCenter gives the
// origin there.
Vec3 Box3::getSize() const {
    return max - min;
}

void Box3::expandByVector(const Vec3& v) {
    min -= v;
    max += v;
}

// A negative s shrinks the box and may turn it inside out, which isEmpty then reports.
void Box3::expandByScalar(float s) {
    min -= s;
    max += s;
}

void Box3::translate(const Vec3& v) {
    min += v;
    max += v;
}

bool Box3::containsPoint(const Vec3& p) const {
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
           p.z <= max.z;
}

// The empty box passes as contained, since its min is the largest float and its max the lowest.
bool Box3::containsBox(const Box3& b) const {
    return min.x <= b.min.x && b.max.x <= max.x && min.y <= b.min.y && b.max.y <= max.y &&
           min.z <= b.min.z && b.max.z <= max.z;
}

bool Box3::intersectsBox(const Box3& b) const {
    // Strict comparisons, so boxes that merely share a face intersect.
    if (b.max.x < min.x || b.min.x > max.x || b.max.y < min.y || b.min.y > max.y ||
        b.max.z < min.z || b.min.z > max.z) {
        return false;
    }
    return true;
}

// Maps min to 0 and max to 1 per axis: on an axis from 2 to 6, 3 gives 0.25. An axis without
// extent divides by zero.
Vec3 Box3::getParameter(const Vec3& p) const {
    return (p - min) / (max - min);
}

Vec3 Box3::clampPoint(Vec3 p) const {
    p.clamp(min, max);
    return p;
}

float Box3::distanceToPoint(const Vec3& p) const {
    return (clampPoint(p) - p).length();
}

void Box3::intersects(const Box3& b) {
    min.getMax(b.min);
    max.getMin(b.max);
    if (isEmpty()) {
        makeEmpty();
    }
}

void Box3::unionBox(const Box3& b) {
    min.getMin(b.min);
    max.getMax(b.max);
}

} // namespace Core
} // namespace Orvane
