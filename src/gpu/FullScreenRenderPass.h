#pragma once

#include <memory>

#include "foundation/Color.h"
#include "gpu/GLObject.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class GLShader;

// Copies a whole texture onto the whole target with a fixed quad: into the
// current destination, or into a custom output (a texture or a frame buffer
// given by the host). It can flip the image vertically and lay it over a
// background colour. Blending is left off afterwards.
class FullScreenRenderPass : public RenderPass {
public:
    // customOutput: a texture to render into (0 for none); customOutputFrameBuffer:
    // a frame buffer to render into (-1 for none). The size is the parent's.
    FullScreenRenderPass(RenderPassParent* parent, bool forceFlip, unsigned int customOutput,
                         int customOutputFrameBuffer);
    ~FullScreenRenderPass() override;

    FullScreenRenderPass(const FullScreenRenderPass&) = delete;
    FullScreenRenderPass& operator=(const FullScreenRenderPass&) = delete;

    void drawSelf(GLTexture source, const TimeUnit& time) override;
    // The custom destination when a custom output is used, else none.
    GLRenderDestination* getDestination() override;
    void unprepare() override;
    // Makes the custom destination when a custom output is used.
    void prepareForFrame(const TimeUnit& time) override;
    GLTexture getOutputTexture() override;

    // True when a custom texture or frame buffer (0 included) is set.
    bool useCustomOutputDestination() const;
    unsigned int customOutput() const { return mCustomOutput; }
    // Retargets the custom output (not owned).
    void setCustomOutput(unsigned int texture);
    bool forceFlip() const { return mForceFlip; }
    // Draw into the current destination even when a custom output is set.
    void setForceUnuseCustomOutputDestination(bool force) { mForceUnuseCustomOutputDestination = force; }
    void setBackgroundColor(const Color& color) { mBackgroundColor = color; }
    const Color& backgroundColor() const { return mBackgroundColor; }
    // Copy without the background colour. Each variant keeps its own program:
    // the export switches every frame, and a program rebuilt per switch made
    // the software rasteriser recompile its shaders twice a frame.
    void setJustCopy(bool justCopy) { mJustCopy = justCopy; }
    bool justCopy() const { return mJustCopy; }

private:
    Color mBackgroundColor;
    std::unique_ptr<GLShader> mShader;
    std::unique_ptr<GLShader> mCopyShader;
    std::unique_ptr<GLRenderDestination> mCustomDestination;
    OwnedBuffer mVertexBuffer;
    unsigned int mCustomOutput;
    int mCustomOutputFrameBuffer;
    bool mForceFlip;
    bool mForceUnuseCustomOutputDestination;
    bool mJustCopy;
};

} // namespace Core
} // namespace Orvane
