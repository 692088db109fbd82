#pragma once

#include <string>

#include "gpu/GLTexture.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class RenderAVLayer;

// Base of the layer styles (colour overlay, drop shadow, stroke): passes an
// AV layer runs after compositing itself. Before each draw the layer hands
// the style its own image and what lies beneath it; the style draws into the
// destination bound at the time (it has none of its own) and must leave
// there its input with its own contribution.
class RenderLayerStyle : public RenderPass {
public:
    // Fixed drawing order of the kinds; lower draws first.
    static constexpr unsigned kColorOverlayIndex = 2;
    static constexpr unsigned kDropShadowIndex = 8;
    static constexpr unsigned kStrokeIndex = 9;

    RenderLayerStyle(RenderAVLayer* layer, unsigned index);
    // Parent, size, flag, index and both textures; no GL objects.
    RenderLayerStyle(const RenderLayerStyle& other);
    RenderLayerStyle& operator=(const RenderLayerStyle&) = delete;
    ~RenderLayerStyle() override;

    // The name the style is registered and cloned under.
    virtual std::string matchName() const = 0;

    unsigned getIndex() const { return mIndex; }
    // The layer's image alone and the composition content beneath it, both
    // of composition size; valid for the draw of the frame they were set in.
    void setLayerTexture(GLTexture layer, GLTexture background);
    GLTexture layerTexture() const { return mLayerTexture; }
    GLTexture backgroundTexture() const { return mBackgroundTexture; }

protected:
    unsigned mIndex;
    GLTexture mLayerTexture;
    GLTexture mBackgroundTexture;
};

} // namespace Core
} // namespace Orvane
