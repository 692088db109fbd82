// Geometric queries of a layer with content: its corners projected into
// composition pixels, a point test on them, the rectangle around them and
// the layer's depth range seen from the composition's camera.

#include <algorithm>
#include <limits>

#include "composition/layers/RenderAVLayer.h"
#include "composition/layers/RenderCameraLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"

namespace Orvane {
namespace Core {

// Layer pixel (x, y), y down, lies at (x - cw / 2, ch / 2 - y) in the
// centred frame the world transforms work in, as the composite pass draws
// it; the corners below are taken the same way, so that the top-left output
// is the layer's top-left corner whatever the layer's height.

void RenderAVLayer::getLayerTightBoundingBox(long long frame, Vec2& topLeft, Vec2& topRight, Vec2& bottomRight,
                                             Vec2& bottomLeft, bool scaled) {
    // Without a parent composition there is no pixel space to project into, so all four corners
    // become the same default point. The point test then finds no edge to cross and answers false.
    if (mParentComp == nullptr) {
        topLeft = topRight = bottomRight = bottomLeft = Vec2();
        return;
    }
    Mat4 m = getWorldTransformNoCollapse(frame, scaled);
    // Only a 3D layer is seen through the composition's camera; a 2D layer, or a 3D one without a
    // usable camera, takes the orthographic path below.
    RenderLayer* camera = is3D() ? mParentComp->cameraLayer() : nullptr;
    if (camera != nullptr && camera->isCamera()) {
        Mat4 view(true);
        // A camera transform that cannot be inverted, such as one with zero scale, falls back to
        // the identity view so that the corners still get defined values.
        if (!camera->getWorldTransformNoCollapse(frame, scaled).getInverse(view)) {
            view = Mat4(true);
        }
        Mat4 projection = static_cast<RenderCameraLayer*>(camera)->getProjectionMatrix();
        Mat4 viewWorld(true);
        // A separate result is needed because m is an input here and the output of the next
        // product. A corner then passes through world, view and projection in that order.
        Mat4::mult(view, m, viewWorld);
        Mat4::mult(projection, viewWorld, m);
    } else {
        m = mParentComp->compOrthoProjectionMatrix() * m;
    }
    const double w = width(scaled);
    const double h = height(scaled);
    const double cw = mParentComp->width(scaled);
    const double ch = mParentComp->height(scaled);
    // The first index picks the left or right column and the second the top or bottom row,
    // matching i and j in the loops below.
    Vec2* corners[2][2] = {{&topLeft, &bottomLeft}, {&topRight, &bottomRight}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const Vec3 corner(static_cast<float>(i * w - cw / 2.0), static_cast<float>(ch / 2.0 - j * h), 0.0f);
            const Vec3 p = m.multAndProject(corner);
            // Maps normalized -1..1 to pixels and flips y. In a 100 x 80 composition, normalized
            // (-0.6, 0.75) gives x = 0.4 * 100 * 0.5 = 20 and y = 0.25 * 80 * 0.5 = 10.
            const double x = (static_cast<double>(p.x) + 1.0) * cw * 0.5;
            const double y = (1.0 - static_cast<double>(p.y)) * ch * 0.5;
            *corners[i][j] = Vec2(static_cast<float>(x), static_cast<float>(y));
        }
    }
}

void RenderAVLayer::getLayerTightBoundingBox(Vec2& topLeft, Vec2& topRight, Vec2& bottomRight, Vec2& bottomLeft,
                                             bool scaled) {
    getLayerTightBoundingBox(currentFrame(), topLeft, topRight, bottomRight, bottomLeft, scaled);
}

bool RenderAVLayer::isPointInLayerTightBoundingBox(long long frame, const Vec2& point, bool scaled) {
    Vec2 corners[4];
    // The corners are taken in order around the outline, since the loop below joins each one to
    // its predecessor, and the first to the last.
    getLayerTightBoundingBox(frame, corners[0], corners[1], corners[2], corners[3], scaled);
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const Vec2& a = corners[i];
        const Vec2& b = corners[j];
        // The first test passes only when the edge's ends lie on different sides of the point's
        // row, so b.y - a.y is never zero in the division. For the square (0,0) to (10,10) and
        // point (5,5), only the right edge toggles, giving inside.
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

bool RenderAVLayer::isPointInLayerTightBoundingBox(const Vec2& point, bool scaled) {
    return isPointInLayerTightBoundingBox(currentFrame(), point, scaled);
}

Rect RenderAVLayer::getLayerBoundingBox(bool scaled) {
    Vec2 corners[4];
    getLayerTightBoundingBox(corners[0], corners[1], corners[2], corners[3], scaled);
    float minX = corners[0].x;
    float maxX = corners[0].x;
    float minY = corners[0].y;
    float maxY = corners[0].y;
    // Rotation or mirroring can put any corner at any extreme, so all four are compared. Corner x
    // values 20, 5, 30 and 12 give left 5 and width 25.
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Vec2 RenderAVLayer::getLimitDistanceToCamera(const TimeUnit& time, bool useFinalSize) {
    // The limits start reversed, so the first corner replaces both. Returned untouched, nearest is
    // greater than farthest, which tells callers that there is no depth range.
    float nearest = std::numeric_limits<float>::max();
    float farthest = -std::numeric_limits<float>::max();
    RenderLayer* camera = is3D() && mParentComp != nullptr ? mParentComp->cameraLayer() : nullptr;
    if (camera == nullptr || !camera->isCamera()) {
        return Vec2(nearest, farthest);
    }
    Mat4 view(true);
    if (!camera->getCurrentWorldTransform(true).getInverse(view)) {
        view = Mat4(true);
    }
    float w = static_cast<float>(width(true));
    float h = static_cast<float>(height(true));
    const float cw = static_cast<float>(mParentComp->width(true));
    const float ch = static_cast<float>(mParentComp->height(true));
    Mat4 world(true);
    if (useFinalSize) {
        Mat4 local(true);
        const LayerSizeExtendData finalSize = calculateFinalSize(time, local);
        // The final size is converted to render resolution because the composition size and the
        // world transforms used here are in that resolution too.
        w = static_cast<float>(convertByResolutionRatio(finalSize.mSize.x));
        h = static_cast<float>(convertByResolutionRatio(finalSize.mSize.y));
        // The world transform of the enlarged layer, for this query only.
        const Mat4 savedAE = mLocalAETransform;
        // Both local matrices are members that other code reads, so they are swapped only around
        // the world transform call and must be restored on every path out of this branch.
        const Mat4 savedGL = mLocalTransform;
        mLocalAETransform = local;
        mLocalTransform = TransformManager::ConvertCoordinateFrom2DTo3D(local, 0.0f, 0.0f);
        world = getCurrentWorldTransform(true);
        mLocalAETransform = savedAE;
        mLocalTransform = savedGL;
    } else {
        world = getCurrentWorldTransform(true);
    }
    Mat4 m(true);
    Mat4::mult(view, world, m);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const Vec3 corner(static_cast<float>(i) * w - cw / 2.0f, ch / 2.0f - static_cast<float>(j) * h, 0.0f);
            const Vec3 p = m.mult(corner);
            // The view looks down negative z, so a corner at z = -500 has depth 500, and one
            // behind the camera gets a negative depth.
            const float depth = -p.z;
            nearest = std::min(nearest, depth);
            farthest = std::max(farthest, depth);
        }
    }
    return Vec2(nearest, farthest);
}

} // namespace Core
} // namespace Orvane
