#pragma once

#include <vector>

#include <polyclipping/clipper.hpp>

#include "foundation/Vec2.h"

namespace Orvane {
namespace Core {

class Polygon;

// The polygon's points scaled by kPrecisionScale as 64-bit integers, one per
// point, in the same order.
class PolygonPrivateData {
public:
    std::vector<ClipperLib::IntPoint> mScaledPoints;

    void addPoint(const Vec2& p);
    // Clears the polygon, then adds every point divided by kPrecisionScale
    // (integer division).
    static void ConvertToPolygon(std::vector<ClipperLib::IntPoint>* path, Polygon* polygon);
};

} // namespace Core
} // namespace Orvane
