#pragma once

#include "shape/ShapeCache.h"

namespace Orvane {
namespace Core {

// Fill geometry of a drawable shape: per contour a triangle fan of the
// interior (inset by half a fringe when anti-aliased) and, when anti-aliased,
// a triangle strip of fringe; then one 6-vertex cover rectangle around
// everything, used by the stencil passes.
class ShapeFillCache : public ShapeCache {
public:
    explicit ShapeFillCache(DrawableShape* owner);
    ~ShapeFillCache() override = default;

    // Rebuilds from the owner's content shape; false (nothing rebuilt) when
    // the owner's vertex array is not empty and force is false.
    bool cacheShape(bool force) override;
};

} // namespace Core
} // namespace Orvane
