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

// The stroke layer style: a band of one colour along the outline of the
// layer's visible pixels (outside, inside or centred on it), blended over
// what lies beneath. The outline is found from the layer's alpha at 32
// points on a circle of the stroke width around each pixel, so the cost per
// pixel does not depend on the width.
class StrokeLayerStyle : public RenderLayerStyle {
public:
    enum Position : int { Outside = 1, Inside = 2, Centre = 3 };

    // One frame.
    struct Data {
        Data() = default;
        Data(BlendMode blendMode, const Color& strokeColor, float strokeWidth, int strokePosition)
            : mode(blendMode), color(strokeColor), width(strokeWidth), position(strokePosition) {}

        BlendMode mode = BlendModeNormal;
        Color color{0.0f, 0.0f, 0.0f, 1.0f};
        // Composition pixels before the resolution ratio.
        float width = 5.0f;
        int position = Outside;
    };

    explicit StrokeLayerStyle(RenderAVLayer* layer);
    // Frames and current values; no GL objects.
    StrokeLayerStyle(const StrokeLayerStyle& other);
    StrokeLayerStyle& operator=(const StrokeLayerStyle&) = delete;
    ~StrokeLayerStyle() override;

    // "data": [mode, r, g, b, a, width, position], or a data file of such
    // arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    // Picks the frame's values (width in render pixels); makes the quad, and
    // the shader when there is none or the blend mode changed.
    void prepareForFrame(const TimeUnit& time) override;
    void drawSelf(GLTexture input, const TimeUnit& time) override;
    // Frees the shader and the quad; the next frame makes them again.
    void unprepare() override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    void buildShader();

    const Data& current() const { return mCurrent; }
    const std::vector<Data>& frames() const { return mFrames; }
    GLShader* shader() const { return mShader.get(); }

private:
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    std::vector<Data> mFrames;
    Data mCurrent;
};

} // namespace Core
} // namespace Orvane
