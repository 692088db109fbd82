/*
 * Both draw overrides have empty bodies, so what this layer gives a frame comes from the transform
 * and timing state that its base class holds.
 */
#include "composition/layers/RenderNullLayer.h"

namespace Orvane {
namespace Core {

RenderNullLayer::RenderNullLayer(RenderComp* comp) : RenderLayer(comp, kLayerTypeNull, false) {}

RenderNullLayer::RenderNullLayer(const RenderNullLayer& other) : RenderLayer(other) {
    setLayerType(kLayerTypeNull, true);
}

RenderNullLayer::~RenderNullLayer() = default;

void RenderNullLayer::drawSelf(GLTexture, const TimeUnit&) {}

void RenderNullLayer::draw(GLTexture, const TimeUnit&) {}

} // namespace Core
} // namespace Orvane
