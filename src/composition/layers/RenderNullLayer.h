#pragma once

#include "composition/layers/RenderLayer.h"

namespace Orvane {
namespace Core {

// A layer that draws nothing; it serves as a transform parent. Its kind has
// 0x400, which also means it has no content.
class RenderNullLayer : public RenderLayer {
public:
    explicit RenderNullLayer(RenderComp* comp);
    RenderNullLayer(const RenderNullLayer& other);
    ~RenderNullLayer() override;

    void drawSelf(GLTexture source, const TimeUnit& time) override;
    void draw(GLTexture source, const TimeUnit& time) override;
};

} // namespace Core
} // namespace Orvane
