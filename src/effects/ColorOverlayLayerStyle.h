#pragma once

#include <memory>
#include <vector>

#include "composition/effects/RenderLayerStyle.h"
#include "foundation/Color.h"
#include "gpu/BlendModes.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class GLShader;

// The colour overlay layer style: covers the layer's pixels with one colour,
// combined with the layer's colour through a blend mode, keeping the
// layer's alpha.
class ColorOverlayLayerStyle : public RenderLayerStyle {
public:
    // One frame.
    struct Data {
        BlendMode mode = BlendModeNormal;
        Color color{1.0f, 1.0f, 1.0f, 1.0f};
    };

    explicit ColorOverlayLayerStyle(RenderAVLayer* layer);
    // Frames and current values; no GL objects.
    ColorOverlayLayerStyle(const ColorOverlayLayerStyle& other);
    ColorOverlayLayerStyle& operator=(const ColorOverlayLayerStyle&) = delete;
    ~ColorOverlayLayerStyle() override;

    // "data": [mode, r, g, b, a], or a data file of such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    // Picks the frame's values; makes the quad and, once, the shader.
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Frees the shader and the quad; the next frame makes them again.
    void unprepare() override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    const Data& current() const { return mCurrent; }
    const std::vector<Data>& frames() const { return mFrames; }
    GLShader* shader() const { return mShader.get(); }

private:
    // For the current blend mode. The mode of the first prepared frame
    // stays until unprepare: later frames change only the colour.
    void buildShader();

    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    std::vector<Data> mFrames;
    Data mCurrent;
};

} // namespace Core
} // namespace Orvane
