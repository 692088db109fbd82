#pragma once

#include <memory>

#include "composition/animation/ProgressInterpolator.h"
#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class Path;

// A custom easing curve drawn as a path: x is progress and y eased progress,
// both in the path's own units; its first and last points stand for 0 and 1.
class PathValueInterpolator : public ProgressInterpolator {
public:
    // Keeps a duplicate of the curve.
    explicit PathValueInterpolator(const Path& curve);
    PathValueInterpolator(const PathValueInterpolator& other);
    PathValueInterpolator& operator=(const PathValueInterpolator&) = delete;
    ~PathValueInterpolator() override;

    // The curve's y at the x of the progress, rescaled so that the first
    // point gives 0 and the last 1; 0 where no segment covers that x, and 0
    // when the first and last points share their y (no scale to apply).
    float interpolate(float progress) override;

private:
    std::unique_ptr<Path> mPath;
    Vec2 mFirstPoint;
    Vec2 mLastPoint;
};

} // namespace Core
} // namespace Orvane
