#pragma once

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "gpu/BlendModes.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class GLShader;

// Draws a texture through a 2D affine transform (composition pixels, y down)
// into a view of its own size and blends it over a previous texture with one
// of the blend modes and an opacity. The result goes into the bound
// destination, only where the quad lands; the previous texture is read at the
// fragment's screen position, so it must have the destination's size.
class AEBlendPass : public RenderPass {
public:
    explicit AEBlendPass(RenderPassParent* layer);
    // Copies settings only; makes no GL objects.
    AEBlendPass(const AEBlendPass& other);
    AEBlendPass& operator=(const AEBlendPass&) = delete;
    ~AEBlendPass() override;

    void drawSelf(GLTexture source, const TimeUnit& time) override;
    void unprepare() override;
    // Makes the unit quad's vertex buffer.
    void prepareForFrame(const TimeUnit& time) override;

    // Sets the orthographic projection of a view of that size (centred, y up
    // in GL space) when the size changes.
    void setViewSize(int width, int height);
    void setPreviousTexture(GLTexture texture);
    void setBlendMode(BlendMode mode);
    void setSourceTextureSize(int width, int height);
    void setTransForm(const Affine& transform) { mTransform = transform; }
    void setProjection(const Mat4& projection) { mProjection = projection; }
    void setAlpha(float alpha) { mAlpha = alpha; }

    BlendMode blendMode() const { return mBlendMode; }
    const Mat4& projection() const { return mProjection; }
    GLTexture previousTexture() const { return mPreviousTexture; }

private:
    void buildShader();
    void freeResources();

    GLShader* mShader;
    unsigned int mVertexBuffer;
    GLTexture mPreviousTexture;
    BlendMode mBlendMode;
    bool mShaderDirty;
    float mAlpha;
    Affine mTransform;
    Mat4 mProjection;
    int mSourceWidth;
    int mSourceHeight;
    int mViewWidth;
    int mViewHeight;
};

} // namespace Core
} // namespace Orvane
