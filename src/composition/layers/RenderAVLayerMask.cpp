// The mask of a layer with content: made from the template or the edit
// model, copied with the layer, and the masked texture it hands on.

#include <rapidjson/document.h>

#include "composition/layers/CompositeRenderPass.h"
#include "composition/layers/MaskRender.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "shape/DrawableShape.h"

namespace Orvane {
namespace Core {

RenderLayer* RenderAVLayer::maskParent() {
    // An adjustment layer masks what lies below it, at composition size.
    if (isAdjustmentLayer() && mParentComp != nullptr) {
        return mParentComp;
    }
    return this;
}

// A copied mask keeps the original's inversion: copies of compositions must
// not turn masked layers inside out.
void RenderAVLayer::copyMask(const RenderAVLayer& other) {
    if (other.mMask == nullptr) {
        return;
    }
    removeMaskRender();
    mMask = std::make_unique<MaskRender>(*other.mMask);
    mMask->setParent(maskParent());
    mMask->setShapeInverse(other.mMask->isShapeInverse());
}

void RenderAVLayer::loadMask(const rapidjson::Value& value, Config* config) {
    removeMaskRender();
    mMask = std::make_unique<MaskRender>(maskParent());
    mMask->loadFromJson(value, config);
}

bool RenderAVLayer::hasMask() const {
    return mMask != nullptr && mMask->isEnable();
}

void RenderAVLayer::removeMaskRender() {
    // reset() clears the member before the mask goes.
    mMask.reset();
}

void RenderAVLayer::setMaskShapeData(const std::vector<Shape*>& shapes, bool adopt) {
    if (mMask == nullptr && !shapes.empty()) {
        mMask = std::make_unique<MaskRender>(maskParent());
    }
    if (mMask != nullptr) {
        mMask->setShapeData(shapes, adopt);
        mMask->setEnable(!shapes.empty());
    }
}

void RenderAVLayer::setMaskShapeInverse(bool inverse) {
    if (mMask != nullptr) {
        mMask->setShapeInverse(inverse);
    }
}

void RenderAVLayer::setMaskShapeTransform(const Affine& transform) {
    if (mMask != nullptr && mMask->getDrawableShape() != nullptr) {
        mMask->getDrawableShape()->setLocalTransform(transform);
    }
}

void RenderAVLayer::placeMaskedPart() {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (hasMask() && !isAdjustmentLayer() && mMask->drawnPart(x, y, width, height)) {
        Mat4 transform = getCurrentWorldTransform(true);
        // The composite's transform counts the layer's rows the other way
        // from its top: the part's corner lies at (x, -y) there.
        transform.translate(static_cast<float>(x), static_cast<float>(-y), 0.0f);
        placeComposite(mCompositePass.get(), transform);
        mCompositePass->setSourceSize(width, height);
        mMaskPartPlaced = true;
    } else if (mMaskPartPlaced) {
        mCompositePass->setSourceSize(0, 0);
        mMaskPartPlaced = false;
    }
}

GLTexture RenderAVLayer::getSourceTexture() const {
    if (hasMask()) {
        return mMask->getOutputTexture();
    }
    return getPureSourceTexture();
}

} // namespace Core
} // namespace Orvane
