#pragma once

#include <memory>
#include <vector>

#include "composition/effects/RenderLayerStyle.h"
#include "foundation/Affine.h"
#include "foundation/Color.h"
#include "gpu/BlendModes.h"

namespace Orvane {
namespace Core {

class AEBlendPass;
class AEBlendPass2;
class GaussianBlurEffect;

// The drop shadow layer style: the layer's silhouette, blurred, painted in
// the shadow colour, moved by a distance in a direction and blended over
// what lies beneath; the layer's own image is laid over it.
class DropShadowLayerStyle : public RenderLayerStyle {
public:
    // One frame.
    struct Data {
        BlendMode mode = BlendModeNormal;
        // rgb of the shadow; alpha its opacity.
        Color color{1.0f, 1.0f, 1.0f, 1.0f};
        float angle = 0.0f;
        // Composition pixels before the resolution ratio.
        float distance = 0.0f;
        // Blur amount in pixels.
        float size = 0.0f;
    };

    explicit DropShadowLayerStyle(RenderAVLayer* layer);
    // Frames, current values and offset, with a blur and passes of its own.
    DropShadowLayerStyle(const DropShadowLayerStyle& other);
    DropShadowLayerStyle& operator=(const DropShadowLayerStyle&) = delete;
    ~DropShadowLayerStyle() override;

    // "data": [mode, r, g, b, a, angle, distance, size], or a data file of
    // such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    // Picks the frame's values (before frame 0 the first) and, when angle
    // or distance changed, the offset.
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    void unprepare() override;
    // The passes follow the style to its layer.
    void setParent(RenderPassParent* parent) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    const Data& current() const { return mCurrent; }
    const std::vector<Data>& frames() const { return mFrames; }
    // The shadow's translation in render pixels, y up.
    const Affine& offset() const { return mOffset; }
    GaussianBlurEffect* blur() const { return mBlur.get(); }

private:
    void makeBlur();
    // The frame the shadow and its blur use for a time.
    long long shadowFrame(const TimeUnit& time) const;

    std::vector<Data> mFrames;
    Data mCurrent;
    bool mOffsetComputed;
    Affine mOffset;
    std::unique_ptr<GaussianBlurEffect> mBlur;
    std::unique_ptr<AEBlendPass2> mShadowPass;
    std::unique_ptr<AEBlendPass> mOverlayPass;
};

} // namespace Core
} // namespace Orvane
