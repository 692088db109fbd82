#pragma once

#include "composition/layers/RenderAVLayer.h"

namespace Orvane {
namespace Core {

// A layer whose effects apply to the result of the layers beneath it. Without
// a source it has its composition's size.
class RenderAdjustmentLayer : public RenderAVLayer {
public:
    explicit RenderAdjustmentLayer(RenderComp* comp);
    RenderAdjustmentLayer(const RenderAdjustmentLayer& other);
    ~RenderAdjustmentLayer() override;

    void drawSelf(GLTexture background, const TimeUnit& time) override;
    void contentLoaded() override;
    void setParentComp(RenderComp* comp) override;

private:
    // Without a source key the layer takes its composition's size.
    void takeCompSize();
};

} // namespace Core
} // namespace Orvane
