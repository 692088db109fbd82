#pragma once

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "gpu/BlendModes.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class GLShader;

// Draws a texture as a centred quad of a given size through a 4x4 transform
// and a projection, and blends it over a previous texture like AEBlendPass.
// The alpha written is the layer's own (with or without the opacity), not the
// combined one; where the layer is fully transparent it is written unchanged.
class AEBlendPass2 : public RenderPass {
public:
    explicit AEBlendPass2(RenderPassParent* layer);
    // Copies settings only; makes no GL objects.
    AEBlendPass2(const AEBlendPass2& other);
    AEBlendPass2& operator=(const AEBlendPass2&) = delete;
    ~AEBlendPass2() override;

    void drawSelf(GLTexture source, const TimeUnit& time) override;
    void unprepare() override;
    // Makes the centred quad's vertex buffer.
    void prepareForFrame(const TimeUnit& time) override;

    void setPreviousTexture(GLTexture texture);
    void setBlendMode(BlendMode mode);
    // applyAlpha: whether the written alpha includes the opacity; a change
    // rebuilds the shader.
    void setAlpha(float alpha, bool applyAlpha);
    void setSourceTextureSize(const Vec2& size) { mSourceSize = size; }
    void setTransForm(const Affine& transform);
    void setProjection(const Mat4& projection) { mProjection = projection; }

    BlendMode blendMode() const { return mBlendMode; }
    bool applyAlpha() const { return mApplyAlpha; }

private:
    void buildShader();
    void freeResources();

    GLShader* mShader;
    unsigned int mVertexBuffer;
    GLTexture mPreviousTexture;
    BlendMode mBlendMode;
    bool mShaderDirty;
    bool mApplyAlpha;
    float mAlpha;
    Mat4 mTransform;
    Mat4 mProjection;
    Vec2 mSourceSize;
};

} // namespace Core
} // namespace Orvane
