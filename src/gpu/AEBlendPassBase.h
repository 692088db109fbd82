#pragma once

#include <memory>
#include <string>

#include "gpu/BlendModes.h"
#include "gpu/GLObject.h"
#include "gpu/RenderPass.h"

namespace Orvane {
namespace Core {

class GLShader;

// What AEBlendPass and AEBlendPass2 share: a quad of their own in a vertex
// buffer, a shader rebuilt when the blend mode changes or a previous texture
// comes or goes, and the draw around the placement uniforms each sets. The
// previous texture is read at the fragment's screen position, so it must have
// the destination's size.
class AEBlendPassBase : public RenderPass {
public:
    AEBlendPassBase& operator=(const AEBlendPassBase&) = delete;
    ~AEBlendPassBase() override;

    void drawSelf(GLTexture source, const TimeUnit& time) override;
    void unprepare() override;
    // Makes the quad's vertex buffer.
    void prepareForFrame(const TimeUnit& time) override;

    void setPreviousTexture(GLTexture texture);
    void setBlendMode(BlendMode mode);

    BlendMode blendMode() const { return mBlendMode; }

protected:
    // quad: the pass's four (x, y, u, v) vertices, drawn as a triangle strip;
    // static data, kept by pointer.
    AEBlendPassBase(RenderPassParent* layer, const float* quad);
    // Copies settings only; makes no GL objects.
    AEBlendPassBase(const AEBlendPassBase& other);

    // The shader texts for the current settings.
    virtual std::string vertexShaderText(bool withPrevious) const = 0;
    virtual std::string fragmentShaderText(bool withPrevious) const = 0;
    // Sets the uniforms that place the quad on the shader in use.
    virtual void setPlacementUniforms(GLShader* shader) = 0;

    GLTexture mPreviousTexture;
    bool mShaderDirty;
    float mAlpha;

private:
    void buildShader();
    void freeResources();

    const float* mQuad;
    std::unique_ptr<GLShader> mShader;
    OwnedBuffer mVertexBuffer;
    BlendMode mBlendMode;
};

} // namespace Core
} // namespace Orvane
