#pragma once

#include "foundation/Mat4.h"
#include "foundation/Vec2i.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

class RenderCameraLayer;
class RenderEffect;
class RenderLayer;

// How the effects that draw a 3D shape place it: a model transform in the
// composition's space, seen through a camera of the effect's own that copies
// the focal length and view of the composition's camera.
class ShapeView {
public:
    ShapeView() = delete;

    // translation · rotation (degrees about x, y, z, order XYZ) · scale.
    static Mat4 model(const Vec3& position, const Vec3& rotationDegrees, const Vec3& scale);
    // A rotation of `degrees` about `axis` (x, y or z as 0, 1, 2) through
    // `point`.
    static Mat4 hinge(const Vec3& point, int axis, float degrees);
    // The effect's drawing size: its own for an independent effect, else the
    // layer's current area (the layer's size when that is empty).
    static Vec2i viewportSize(const RenderEffect& effect);
    // Projection of `own` (film size, then the composition camera's focal
    // length) · inverse composition camera world transform · model.
    static Mat4 modelViewProjection(RenderLayer* layer, RenderCameraLayer& own, int filmWidth, int filmHeight,
                                    const Mat4& model);
};

} // namespace Core
} // namespace Orvane
