#pragma once

#include <memory>

#include "gpu/GLObject.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class GLShader;

// Clockwise quarter turns that bring a decoded video frame upright.
enum RotationType : int {
    RotationTypeNone = 0,
    RotationType90 = 1,
    RotationType180 = 2,
    RotationType270 = 3,
};

// The rotation nearest to an angle in degrees: the angle is first brought into
// 0..359 (-90 becomes 270); then up to 45 and above 315 give none, up to 135
// 90, up to 225 180, and up to 315 270.
RotationType rotationTypeFromDegrees(int degrees);

// Turns a frame that carries a rotation upright into a texture of its own.
// The pass binds its destination directly (outside any destination stack) and
// leaves frame buffer 0 bound: the caller rebinds its own destination.
class RotateRenderPass : public RenderPass {
public:
    // width x height is the decoded frame's size; quarter and three-quarter
    // turns give the pass the swapped size.
    RotateRenderPass(int width, int height, RotationType type);
    RotateRenderPass(int width, int height, int degrees);
    ~RotateRenderPass() override;

    RotateRenderPass(const RotateRenderPass&) = delete;
    RotateRenderPass& operator=(const RotateRenderPass&) = delete;

    void drawSelf(GLTexture source, const TimeUnit& time) override;
    void unprepare() override;
    // Makes the rotated destination at the pass's size.
    void prepareForFrame(const TimeUnit& time) override;

    RotationType rotationType() const { return mRotationType; }
    // The upright frame; empty before the first prepareForFrame.
    GLTexture getRotatedTexture() const;

private:
    void freeResources();

    RotationType mRotationType;
    OwnedBuffer mVertexBuffer;
    std::unique_ptr<GLShader> mShader;
    std::unique_ptr<GLRenderDestination> mRotatedDestination;
};

} // namespace Core
} // namespace Orvane
