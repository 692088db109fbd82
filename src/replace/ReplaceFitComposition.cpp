// Fit compositions that size media to their placeholder, and placing a
// replaced layer at a point of its composition.

#include <algorithm>

#include "composition/layers/RenderAVLayer.h"
#include "composition/sources/AVSource.h"
#include "composition/tree/RenderManager.h"
#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Euler.h"
#include "foundation/Mat4.h"
#include "foundation/Quaternion.h"
#include "foundation/TimeUnit.h"
#include "foundation/Unique.h"
#include "foundation/Vec3.h"
#include "replace/ReplaceSourceManager2.h"

namespace Orvane {
namespace Core {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

// Position, rotation about z (degrees) and scale of a matrix.
void decompose2D(const Mat4& m, Vec3& position, Vec3& rotation, Vec3& scale) {
    // The quaternion may hold a turn about any axis, but only the one about z is kept. Euler
    // angles are in radians: a quarter turn of 1.5708 becomes 90 degrees.
    Quaternion q;
    m.decompose(position, q, scale);
    Euler euler;
    euler.setWithQuaternion(q, Euler::Unset);
    rotation = Vec3(0.0f, 0.0f, euler.z * kRadiansToDegrees);
}

} // namespace

RenderComp* ReplaceSourceManager2::createCompToCrop(RenderManager* manager, int width, int height, AVSource* source,
                                                    MediaAdaptType adaptType) {
    MediaAttr attr;
    attr.adaptType = adaptType;
    return createCompToCrop(manager, width, height, source, attr, false);
}

// Picks the length of the fit composition and leaves the building to the overload that takes a
// TimeUnit.
RenderComp* ReplaceSourceManager2::createCompToCrop(RenderManager* manager, int width, int height, AVSource* source,
                                                    const MediaAttr& attr, bool looping) {
    if (source == nullptr) {
        return nullptr;
    }
    // A still image needs one frame; a looping video must never end.
    TimeUnit length;
    // Tested before `looping`, so an image asked to loop still gets a single frame.
    if (source->fileType() == kAVFileTypeImage) {
        length = TimeUnit(1LL, 1.0);
    } else if (looping) {
        // At 30 frames a second, for example, this many frames last more than 38 days.
        length = TimeUnit(100000000LL, TimeUnit().fps());
    } else {
        length = source->sourceDuration();
    }
    return createCompToCrop(manager, width, height, source, attr, length);
}

RenderComp* ReplaceSourceManager2::createCompToCrop(RenderManager* manager, int width, int height, AVSource* source,
                                                    const MediaAttr& attr, const TimeUnit& length) {
    // kMediaAdaptNone asks for no fit composition, so null is also a normal answer here and
    // callers have to handle it.
    if (attr.adaptType == kMediaAdaptNone || manager == nullptr || source == nullptr || width <= 0 ||
        height <= 0) {
        return nullptr;
    }
    // The fit composition draws at the size asked for whatever the output
    // shows, so a replace description's "size" is held to the same budget
    // as the template's own declared sizes.
    if (!declaredSizeAllowed("Replace", "fit size", width, height, manager->width(false),
                             manager->height(false))) {
        return nullptr;
    }
    // A freshly generated id serves as the name, so several fit compositions can live in one
    // manager. An empty name means that none was made.
    const std::string name = manager->createPreComp(width, height, static_cast<unsigned long>(length.frame()),
                                                    length.fps(), Unique::GenerateID());
    RenderComp* comp = name.empty() ? nullptr : manager->comp(name);
    if (comp == nullptr) {
        return nullptr;
    }
    auto* layer = new RenderAVLayer(comp);
    layer->setSourceID(source->key(), true);

    const float w = static_cast<float>(source->width(false));
    const float h = static_cast<float>(source->height(false));
    // For a 400x400 source in a 200x100 composition, sx is 0.5 and sy 0.25. Fit takes the smaller
    // and shows 100x100 whole, stretch uses both and gives 200x100, and the default takes the
    // larger, giving 200x200 with 50 pixels over at top and bottom. A source without a size keeps
    // scale 1.
    const float sx = w > 0.0f ? static_cast<float>(width) / w : 1.0f;
    const float sy = h > 0.0f ? static_cast<float>(height) / h : 1.0f;
    // With the source's centre as anchor and the composition's centre as position, scaling keeps
    // the picture centred.
    const Vec3 centreAnchor(w / 2.0f, h / 2.0f, 0.0f);
    const Vec3 centre(static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f, 0.0f);
    switch (attr.adaptType) {
    case kMediaAdaptFit: {
        const float s = std::min(sx, sy);
        layer->setTransformAtTime(centreAnchor, centre, Vec3(0.0f, 0.0f, 0.0f), Vec3(s, s, 1.0f), 0);
        break;
    }
    case kMediaAdaptStretch:
        layer->setTransformAtTime(centreAnchor, centre, Vec3(0.0f, 0.0f, 0.0f), Vec3(sx, sy, 1.0f), 0);
        break;
    case kMediaAdaptTransform: {
        // The matrix works from the source's top left corner, hence the zero anchor below. The
        // layer takes only position, z rotation and scale, so a shear in the matrix is not
        // reproduced.
        Mat4 m(true);
        m.setWithAffine(attr.transform);
        Vec3 position;
        Vec3 rotation;
        Vec3 scale;
        decompose2D(m, position, rotation, scale);
        layer->setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), position, rotation, scale, 0);
        break;
    }
    default: {
        const float s = std::max(sx, sy);
        layer->setTransformAtTime(centreAnchor, centre, Vec3(0.0f, 0.0f, 0.0f), Vec3(s, s, 1.0f), 0);
        break;
    }
    }
    layer->setLayerDuration(length);
    comp->addLayer(layer, false, kLayerGroupContent);
    comp->contentLoaded();
    return comp;
}

void ReplaceSourceManager2::placeLayer(RenderLayer* layer, const Vec2& position) {
    placeLayer(layer, position, Vec2(0.0f, 0.0f));
}

// Moves the layer so that its own point `localOrigin` lands on `position` in the composition,
// undoing the linked layer's transform. Position (300, 200) with origin (50, 20) gives a
// translation of (250, 180); under a parent scaled by 2 the layer gets position (125, 90) and
// scale 0.5, which the parent turns back into (250, 180) at full size.
void ReplaceSourceManager2::placeLayer(RenderLayer* layer, const Vec2& position, const Vec2& localOrigin) {
    if (layer == nullptr) {
        return;
    }
    Mat4 parent(true);
    RenderLayer* linked = layer->linkedLayer();
    if (linked != nullptr) {
        // The parent is sampled at this one frame, so if it is animated, the layer sits at
        // `position` there and follows the parent at other times.
        const long long frame = layer->layerInPoint().frame();
        parent = linked->is3D() && !layer->is3D() ? linked->getWorldAETransformNoCollapse2d(frame, false)
                                                   : linked->getWorldAETransformNoCollapse(frame, false);
    }
    Mat4 inverse(true);
    // A parent scaled to zero, for example, has no inverse; the layer is then placed as if it had
    // no parent.
    if (!parent.getInverse(inverse)) {
        inverse = Mat4(true);
    }
    Mat4 translation(true);
    translation.setTranslate(position.x - localOrigin.x, position.y - localOrigin.y, 0.0f);
    Mat4 m;
    Mat4::mult(inverse, translation, m);
    Vec3 p;
    Vec3 rotation;
    Vec3 scale;
    decompose2D(m, p, rotation, scale);
    // Earlier transform values go first, so that the single one set at time 0 holds for the whole
    // layer.
    layer->transformManager().clear();
    layer->setTransformAtTime(Vec3(0.0f, 0.0f, 0.0f), p, rotation, scale, 0);
}

} // namespace Core
} // namespace Orvane
