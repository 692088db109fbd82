/*
 * Builds the matrices for drawing 3D shapes. Callers make a model matrix, take the viewport size
 * as film size, and pass both to modelViewProjection, which adjusts the caller's own camera and
 * returns the combined matrix. Nothing is stored here; the camera passed in is the only object
 * changed.
 */
#include "effects/ShapeView.h"

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/layers/RenderLayer.h"
#include "composition/tree/RenderComp.h"
#include "foundation/Euler.h"
#include "foundation/Quaternion.h"

namespace Orvane {
namespace Core {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

} // namespace

Mat4 ShapeView::model(const Vec3& position, const Vec3& rotationDegrees, const Vec3& scale) {
    Quaternion q;
    q.setWithEuler(Euler(rotationDegrees.x * kDegreesToRadians, rotationDegrees.y * kDegreesToRadians,
                         rotationDegrees.z * kDegreesToRadians, Euler::XYZ));
    Mat4 m;
    m.compose(position, q, scale);
    return m;
}

Mat4 ShapeView::hinge(const Vec3& point, int axis, float degrees) {
    const float a = degrees * kDegreesToRadians;
    Quaternion q;
    q.setWithEuler(Euler(axis == 0 ? a : 0.0f, axis == 1 ? a : 0.0f, axis == 2 ? a : 0.0f, Euler::XYZ));
    Mat4 m;
    // The point serves as both position and pivot, so it stays where it is while everything else
    // turns around it.
    m.compose(point, point, q, Vec3(1.0f, 1.0f, 1.0f));
    return m;
}

Vec2i ShapeView::viewportSize(const RenderEffect& effect) {
    if (effect.isIndependent()) {
        return Vec2i(effect.width(false), effect.height(false));
    }
    RenderLayer* layer = effect.parentLayer();
    if (layer == nullptr) {
        return Vec2i();
    }
    const Vec2i size = layer->layerSizeExtendData().mSize;
    return size.x != 0 || size.y != 0 ? size : Vec2i(layer->width(false), layer->height(false));
}

Mat4 ShapeView::modelViewProjection(RenderLayer* layer, RenderCameraLayer& own, int filmWidth, int filmHeight,
                                    const Mat4& model) {
    RenderComp* comp = layer != nullptr ? layer->parentComp() : nullptr;
    auto* camera = comp != nullptr ? dynamic_cast<RenderCameraLayer*>(comp->cameraLayer()) : nullptr;
    own.setFilmSize(filmWidth, filmHeight, true);
    Mat4 view;
    // Without a composition camera the view stays at its default and `own` keeps the focal length
    // it already had.
    if (camera != nullptr) {
        own.setFocalLength(camera->getFocalLength(), true);
        camera->getCurrentWorldTransform(false).getInverse(view);
    }
    // Applied right to left: model to world, world to camera, camera to clip space. Film size and
    // focal length must be set before the projection is read.
    return own.getProjectionMatrix() * view * model;
}

} // namespace Core
} // namespace Orvane
