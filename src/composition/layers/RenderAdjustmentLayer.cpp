/*
 * Gives an adjustment layer that has no source key the size of its composition, once when its
 * content loads and again when it is put into a composition. Loading and drawing themselves are
 * left to the base layer.
 */
#include "composition/layers/RenderAdjustmentLayer.h"

#include "composition/tree/RenderComp.h"

namespace Orvane {
namespace Core {

RenderAdjustmentLayer::RenderAdjustmentLayer(RenderComp* comp) : RenderAVLayer(comp) {
    setLayerType(kLayerTypeAdjustment, true);
    useScreenTextureForComposite();
}

RenderAdjustmentLayer::RenderAdjustmentLayer(const RenderAdjustmentLayer& other) : RenderAVLayer(other) {
    setLayerType(kLayerTypeAdjustment, true);
    useScreenTextureForComposite();
}

RenderAdjustmentLayer::~RenderAdjustmentLayer() = default;

void RenderAdjustmentLayer::drawSelf(GLTexture background, const TimeUnit& time) {
    RenderAVLayer::drawSelf(background, time);
}

void RenderAdjustmentLayer::takeCompSize() {
    if (mSourceID.empty() && mParentComp != nullptr) {
        setWidth(mParentComp->width(false));
        setHeight(mParentComp->height(false));
    }
}

void RenderAdjustmentLayer::contentLoaded() {
    takeCompSize();
    RenderAVLayer::contentLoaded();
}

void RenderAdjustmentLayer::setParentComp(RenderComp* comp) {
    // The base call comes first: takeCompSize reads mParentComp, and before the call that is still
    // the former composition.
    RenderAVLayer::setParentComp(comp);
    takeCompSize();
}

} // namespace Core
} // namespace Orvane
