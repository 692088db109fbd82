#pragma once

#include "foundation/Affine.h"
#include "foundation/Mat4.h"
#include "foundation/Vec2.h"
#include "gpu/AEBlendPassBase.h"

namespace Orvane {
namespace Core {

// Draws a texture as a centred quad of a given size through a 4x4 transform
// and a projection, and blends it over a previous texture like AEBlendPass.
// The alpha written is the layer's own (with or without the opacity), not the
// combined one; where the layer is fully transparent it is written unchanged.
class AEBlendPass2 : public AEBlendPassBase {
public:
    explicit AEBlendPass2(RenderPassParent* layer);
    // Copies settings only; makes no GL objects.
    AEBlendPass2(const AEBlendPass2& other);
    AEBlendPass2& operator=(const AEBlendPass2&) = delete;

    // applyAlpha: whether the written alpha includes the opacity; a change
    // rebuilds the shader.
    void setAlpha(float alpha, bool applyAlpha);
    void setSourceTextureSize(const Vec2& size) { mSourceSize = size; }
    void setTransForm(const Affine& transform);
    void setProjection(const Mat4& projection) { mProjection = projection; }

    bool applyAlpha() const { return mApplyAlpha; }

protected:
    std::string vertexShaderText(bool withPrevious) const override;
    std::string fragmentShaderText(bool withPrevious) const override;
    void setPlacementUniforms(GLShader* shader) override;

private:
    bool mApplyAlpha;
    Mat4 mTransform;
    Mat4 mProjection;
    Vec2 mSourceSize;
};

} // namespace Core
} // namespace Orvane
