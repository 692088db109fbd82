#pragma once

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "gpu/AEBlendPassBase.h"

namespace Orvane {
namespace Core {

// Draws a texture through a 2D affine transform (composition pixels, y down)
// into a view of its own size and blends it over a previous texture with one
// of the blend modes and an opacity. The result goes into the bound
// destination, only where the quad lands; the previous texture is read at the
// fragment's screen position, so it must have the destination's size. The
// quad is the unit square.
class AEBlendPass : public AEBlendPassBase {
public:
    explicit AEBlendPass(RenderPassParent* layer);
    // Copies settings only; makes no GL objects.
    AEBlendPass(const AEBlendPass& other);
    AEBlendPass& operator=(const AEBlendPass&) = delete;

    // Sets the orthographic projection of a view of that size (centred, y up
    // in GL space) when the size changes.
    void setViewSize(int width, int height);
    void setSourceTextureSize(int width, int height);
    void setTransForm(const Affine& transform) { mTransform = transform; }
    void setProjection(const Mat4& projection) { mProjection = projection; }
    void setAlpha(float alpha) { mAlpha = alpha; }

    const Mat4& projection() const { return mProjection; }
    GLTexture previousTexture() const { return mPreviousTexture; }

protected:
    std::string vertexShaderText(bool withPrevious) const override;
    std::string fragmentShaderText(bool withPrevious) const override;
    void setPlacementUniforms(GLShader* shader) override;

private:
    Affine mTransform;
    Mat4 mProjection;
    int mSourceWidth;
    int mSourceHeight;
    int mViewWidth;
    int mViewHeight;
};

} // namespace Core
} // namespace Orvane
