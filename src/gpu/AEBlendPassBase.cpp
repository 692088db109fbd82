/*
 * Runs the common life of a blend pass: prepareForFrame uploads the quad, drawSelf builds the
 * shader if needed and draws, and unprepare drops both GL objects. Setters record state and mark
 * the shader dirty when its text would differ, so the rebuild waits for the next draw. The GL work
 * needs the context to be current.
 */
#include "gpu/AEBlendPassBase.h"

#include "gpu/Driver.h"
#include "gpu/GLShader.h"
#include "gpu/TexturedQuad.h"

namespace Orvane {
namespace Core {

namespace {

// Four vertices of four floats, 64 bytes; the array given to the constructor must hold that many.
constexpr size_t kQuadBytes = 16 * sizeof(float);

} // namespace

AEBlendPassBase::AEBlendPassBase(RenderPassParent* layer, const float* quad)
    : RenderPass(layer, false, 0, 0), mPreviousTexture(), mShaderDirty(true), mAlpha(1.0f), mQuad(quad),
      mBlendMode(BlendModeNormal) {}

// The shader and the vertex buffer start empty in the copy, which makes its own when it is
// prepared and drawn. The quad pointer is shared.
AEBlendPassBase::AEBlendPassBase(const AEBlendPassBase& other)
    : RenderPass(other), mPreviousTexture(other.mPreviousTexture), mShaderDirty(true), mAlpha(other.mAlpha),
      mQuad(other.mQuad), mBlendMode(other.mBlendMode) {}

AEBlendPassBase::~AEBlendPassBase() = default;

// The dirty flag can stay as it is, because buildShader also builds when there is no shader.
void AEBlendPassBase::freeResources() {
    mShader.reset();
    mVertexBuffer.reset();
}

// The shader text depends on whether there is a previous texture, not on which one, so swapping
// one texture for another costs no rebuild.
void AEBlendPassBase::setPreviousTexture(GLTexture texture) {
    if ((texture.id == 0) != (mPreviousTexture.id == 0)) {
        mShaderDirty = true;
    }
    mPreviousTexture = texture;
}

void AEBlendPassBase::setBlendMode(BlendMode mode) {
    if (mode != mBlendMode) {
        mBlendMode = mode;
        mShaderDirty = true;
    }
}

void AEBlendPassBase::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    // The vertices do not change, so the upload is done once and later frames reuse it until
    // unprepare.
    if (!mVertexBuffer) {
        OpenGLSuite* gl = Driver::GL();
        mVertexBuffer = OwnedBuffer::generate();
        gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
        gl->glBufferData(GL_ARRAY_BUFFER, kQuadBytes, mQuad, GL_STATIC_DRAW);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void AEBlendPassBase::unprepare() {
    RenderPass::unprepare();
    freeResources();
}

void AEBlendPassBase::buildShader() {
    if (mShader != nullptr && !mShaderDirty) {
        return;
    }
    // drawSelf tests the same id when it sets the previous texture's uniforms, so they are set
    // just when the built text declares them.
    const bool withPrevious = mPreviousTexture.id != 0;
    mShader = std::make_unique<GLShader>(vertexShaderText(withPrevious), fragmentShaderText(withPrevious));
    bindQuadAttributes(mShader.get());
    mShaderDirty = false;
}

void AEBlendPassBase::drawSelf(GLTexture source, const TimeUnit&) {
    // With no source texture, or before prepareForFrame has made the buffer, nothing is drawn and
    // the destination stays as it was.
    if (source.id == 0 || !mVertexBuffer) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    // The fragment shader already does the mixing; GL blending on top would combine its result
    // with the destination a second time.
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    buildShader();
    mShader->useProgram();

    setPlacementUniforms(mShader.get());
    mShader->setUniform1f("alpha", mAlpha);
    mShader->setUniform1f("flip_source", source.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(source.id), 0);
    if (mPreviousTexture.id != 0) {
        mShader->setUniform1f("flip_previous", mPreviousTexture.flipped ? -1.0f : 1.0f);
        mShader->setUniformTexture("previousTexture", GL_TEXTURE_2D, static_cast<int>(mPreviousTexture.id),
                                   1);
    }

    drawTexturedQuad(mShader.get(), mVertexBuffer.get(), GL_TRIANGLE_STRIP);
}

} // namespace Core
} // namespace Orvane
