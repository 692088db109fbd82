#pragma once

#include <memory>
#include <string>

#include "composition/effects/RenderEffect.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// Chokes the layer's alpha: each pixel's alpha is limited by the lowest alpha
// on a circle of the edge width around it, so opaque areas shrink away from
// transparent ones; outside a clip rectangle everything is transparent. Hosts
// set the width and clip; templates get the defaults, which only square the
// alpha.
class EdgeChokerEffect : public RenderEffect {
public:
    explicit EdgeChokerEffect(RenderLayer* layer);
    // Width and clip; its own program, no buffer.
    EdgeChokerEffect(const EdgeChokerEffect& other);
    ~EdgeChokerEffect() override;

    // In layer pixels.
    void setEdgeWidth(float width);
    // Fractions of the texture cut away: a and b from the low and high end
    // of v, c and d from the low and high end of u.
    void setClip(float a, float b, float c, float d);

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    float edgeWidth() const { return mEdgeWidth; }
    const float* clip() const { return mClip; }

private:
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    float mEdgeWidth;
    float mClip[4];
};

} // namespace Core
} // namespace Orvane
