/*
 * Eases progress by looking up a height on a private copy of a path.
 */
#include "composition/animation/PathValueInterpolator.h"

#include "shape/Path.h"

namespace Orvane {
namespace Core {

namespace {
// Sample count of a curved segment's search for the parameter of an x.
constexpr int kCurvePrecision = 200;
} // namespace

PathValueInterpolator::PathValueInterpolator(const Path& curve)
    : mPath(curve.duplicate()), mFirstPoint(curve.getFirstPoint()), mLastPoint(curve.getLastPoint()) {}

PathValueInterpolator::PathValueInterpolator(const PathValueInterpolator& other)
    : ProgressInterpolator(other), mPath(other.mPath->duplicate()) {
    // Read from the copy's own path, so both objects can be destroyed independently.
    mFirstPoint = mPath->getFirstPoint();
    mLastPoint = mPath->getLastPoint();
}

PathValueInterpolator::~PathValueInterpolator() = default;

float PathValueInterpolator::interpolate(float progress) {
    // Only the x of this point is used. For end points (0, 100) and (200, 300), progress 0.5 looks
    // up x 100; a y of 250 there gives 150 / 200 = 0.75.
    const Vec2 q = Vec2::lerp(mFirstPoint, mLastPoint, progress);
    float y = 0.0f;
    if (!mPath->getYForX(q.x, &y, kCurvePrecision)) {
        return 0.0f;
    }
    const float range = mLastPoint.y - mFirstPoint.y;
    if (range == 0.0f) {
        return 0.0f;
    }
    return (y - mFirstPoint.y) / range;
}

} // namespace Core
} // namespace Orvane
