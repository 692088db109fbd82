#pragma once

#include <memory>
#include <string>
#include <vector>

#include "composition/effects/RenderEffect.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2i.h"
#include "gpu/GLObject.h"

namespace Orvane {
namespace Core {

class FullScreenRenderPass;
class GLShader;

// Diagnostic: copies the layer's image and draws the landmark points of one
// face (from a host, in the layer's pixels of the incoming image, y down)
// over it as black squares.
class FaceLandmarkDisplay : public RenderEffect {
public:
    static constexpr int kMaxPoints = 68;

    explicit FaceLandmarkDisplay(RenderLayer* layer);
    // Landmarks and point size; its own copy pass and program.
    FaceLandmarkDisplay(const FaceLandmarkDisplay& other);
    ~FaceLandmarkDisplay() override;

    void drawSelf(GLTexture input, const TimeUnit& time) override;
    std::string matchName() const override;

    // Replaces the landmarks; a null pointer or a count of 0 or less empties
    // them.
    void updateLandmark(const float* points, int count);
    void setPointSize(float size) { mPointSize = size; }

    const std::vector<float>& landmarks() const { return mLandmarks; }
    float pointSize() const { return mPointSize; }

private:
    std::unique_ptr<GLShader> mProgram;
    OwnedBuffer mVertexBuffer;
    Vec2i mViewPort;
    Mat4 mProjection;
    std::vector<float> mLandmarks;
    float mPointSize = 5.0f;
    std::unique_ptr<FullScreenRenderPass> mCopyPass;
};

} // namespace Core
} // namespace Orvane
