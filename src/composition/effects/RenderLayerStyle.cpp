/*
 * Holds the state that layer styles share on top of RenderPass: a drawing index set at
 * construction and the two input textures, which start out default-constructed, are replaced
 * together and travel along when a style is copied.
 */
#include "composition/effects/RenderLayerStyle.h"

#include "composition/layers/RenderAVLayer.h"

namespace Orvane {
namespace Core {

RenderLayerStyle::RenderLayerStyle(RenderAVLayer* layer, unsigned index)
    : RenderPass(layer, false, 0, 0), mIndex(index), mLayerTexture(), mBackgroundTexture() {}

RenderLayerStyle::RenderLayerStyle(const RenderLayerStyle& other)
    : RenderPass(other), mIndex(other.mIndex), mLayerTexture(other.mLayerTexture),
      mBackgroundTexture(other.mBackgroundTexture) {}

RenderLayerStyle::~RenderLayerStyle() = default;

void RenderLayerStyle::setLayerTexture(GLTexture layer, GLTexture background) {
    mLayerTexture = layer;
    mBackgroundTexture = background;
}

} // namespace Core
} // namespace Orvane
