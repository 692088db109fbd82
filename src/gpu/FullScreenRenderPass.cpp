/*
 * Draws a source texture over the whole target with one of two small programs, a plain copy or a
 * mix with a background colour. The target is either the destination already bound or a custom one
 * wrapped around the host's texture or frame buffer. prepareForFrame() makes the custom
 * destination, drawSelf() makes whatever is still absent on first use, and unprepare() drops it
 * all, so the pass can be prepared again.
 */
#include "gpu/FullScreenRenderPass.h"

#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "gpu/TexturedQuad.h"

namespace Orvane {
namespace Core {

namespace {

// (x, y, u, v) per vertex, drawn as a triangle fan.
const float kFullScreenQuad[16] = {
    -1.0f, 1.0f,  0.0f, 1.0f, //
    -1.0f, -1.0f, 0.0f, 0.0f, //
    1.0f,  -1.0f, 1.0f, 0.0f, //
    1.0f,  1.0f,  1.0f, 1.0f, //
};

const char* const kFullScreenVertexSource =
    "attribute vec2 position;\n attribute vec2 inCoords;\n varying vec2 textureCoords;\n uniform float "
    "flip;\n"
    "void main(){gl_Position = vec4(position, 0.0, 1.0); textureCoords = vec2(inCoords.x, inCoords.y * "
    "sign(flip) + step(flip, 0.0));}";

// Writes the texel unchanged, alpha included; with blending off, it replaces what the target held.
const char* const kCopyFragmentSource =
    "varying vec2 textureCoords;\nuniform sampler2D texture;\nvoid main(){\n"
    "   gl_FragColor = texture2D(texture, textureCoords);\n}";

// The source over the background colour, straight alpha. Where both are fully
// transparent the result is transparent black rather than 0 / 0.
const char* const kBackgroundFragmentSource =
    "varying vec2 textureCoords;\nuniform vec4 color;\nuniform sampler2D texture;\nvoid main(){\n"
    "   vec4 sourceColor = texture2D(texture, textureCoords);\n"
    "   float frag_alpha = sourceColor.a + color.a * (1.0 - sourceColor.a);\n"
    "   if (frag_alpha == 0.0) {\n"
    "       gl_FragColor = vec4(0.0);\n"
    "   } else {\n"
    "   gl_FragColor = vec4((1.0 - sourceColor.a / frag_alpha) * color.rgb + sourceColor.a / frag_alpha * "
    "((1.0 - color.a) * sourceColor.rgb + color.a * sourceColor.rgb), frag_alpha);\n"
    "   }\n}";

} // namespace

FullScreenRenderPass::FullScreenRenderPass(RenderPassParent* parent, bool forceFlip,
                                           unsigned int customOutput, int customOutputFrameBuffer)
    : RenderPass(parent, false, 0, 0), mBackgroundColor(0.0f, 0.0f, 0.0f, 0.0f), mCustomOutput(customOutput),
      mCustomOutputFrameBuffer(customOutputFrameBuffer), mForceFlip(forceFlip),
      mForceUnuseCustomOutputDestination(false), mJustCopy(false) {}

FullScreenRenderPass::~FullScreenRenderPass() = default;

bool FullScreenRenderPass::useCustomOutputDestination() const {
    // Texture 0 means none, but frame buffer 0 is a real target, hence the different tests.
    return mCustomOutput != 0 || mCustomOutputFrameBuffer >= 0;
}

GLRenderDestination* FullScreenRenderPass::getDestination() {
    if (useCustomOutputDestination()) {
        // Null until prepareForFrame() or drawSelf() has made the destination, and again after
        // unprepare().
        return mCustomDestination.get();
    }
    return RenderPass::getDestination();
}

GLTexture FullScreenRenderPass::getOutputTexture() {
    // A custom texture is named directly, even before its destination exists. With only a custom
    // frame buffer, the answer comes from the destination once there is one, and from the base
    // class until then.
    if (mCustomOutput != 0) {
        return GLTexture(mCustomOutput, false);
    }
    if (mCustomDestination != nullptr) {
        return mCustomDestination->grabTextureForRead(false);
    }
    return RenderPass::getOutputTexture();
}

void FullScreenRenderPass::setCustomOutput(unsigned int texture) {
    // Without a destination only the number is stored, and the destination made later is built
    // from it.
    if (mCustomDestination != nullptr) {
        mCustomDestination->setTexture(texture, false, false);
    }
    // Kept in step with the destination so that getOutputTexture() names the
    // texture actually rendered into.
    mCustomOutput = texture;
}

void FullScreenRenderPass::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    // An existing destination is kept from frame to frame; width and height are passed only when
    // it is made.
    if (useCustomOutputDestination() && mCustomDestination == nullptr) {
        mCustomDestination = std::make_unique<GLRenderDestination>(
            width(true), height(true), static_cast<int>(mCustomOutput), false, mCustomOutputFrameBuffer);
    }
}

void FullScreenRenderPass::unprepare() {
    RenderPass::unprepare();
    mCustomDestination.reset();
    mVertexBuffer.reset();
    mShader.reset();
    mCopyShader.reset();
}

void FullScreenRenderPass::drawSelf(GLTexture source, const TimeUnit&) {
    // With no source the target is not even cleared, so it keeps its earlier contents.
    if (source.id == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();

    // A custom output is bound directly, outside the destination stack, so the
    // caller's frame buffer and viewport are put back afterwards.
    const bool intoCustom = useCustomOutputDestination() && !mForceUnuseCustomOutputDestination;
    GLint savedFrameBuffer = 0;
    GLint savedViewport[4] = {0, 0, 0, 0};
    if (intoCustom) {
        // Covers a draw that was not preceded by prepareForFrame().
        if (mCustomDestination == nullptr) {
            mCustomDestination = std::make_unique<GLRenderDestination>(
                width(true), height(true), static_cast<int>(mCustomOutput), false, mCustomOutputFrameBuffer);
        }
        // Both values have to be read before bindDestination(), which replaces them with the
        // custom output's own.
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFrameBuffer);
        gl->glGetIntegerv(GL_VIEWPORT, savedViewport);
        mCustomDestination->bindDestination();
        gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
    }

    // The background shader has already mixed both colours and computed the final alpha; blending
    // would mix the result with the target a second time.
    gl->glDisable(GL_BLEND);

    // The quad never changes, so it is uploaded once and reused until unprepare().
    if (!mVertexBuffer) {
        mVertexBuffer = OwnedBuffer::generate();
        gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
        gl->glBufferData(GL_ARRAY_BUFFER, sizeof(kFullScreenQuad), kFullScreenQuad, GL_STATIC_DRAW);
    }

    // A reference to the owning pointer, so that a program made below lands in the member for the
    // current variant and the other one stays untouched.
    std::unique_ptr<GLShader>& shader = mJustCopy ? mCopyShader : mShader;
    if (shader == nullptr) {
        shader = std::make_unique<GLShader>(kFullScreenVertexSource,
                                            mJustCopy ? kCopyFragmentSource : kBackgroundFragmentSource);
        bindQuadAttributes(shader.get());
    }

    // Uniform values go to the program in use, so this comes before the setters.
    shader->useProgram();
    shader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(source.id), 0);
    // The copy program declares no color uniform.
    if (!mJustCopy) {
        shader->setUniform4f("color", mBackgroundColor);
    }
    // -1 maps v to 1 - v.
    shader->setUniform1f("flip", source.flipped != mForceFlip ? -1.0f : 1.0f);

    drawTexturedQuad(shader.get(), mVertexBuffer.get(), GL_TRIANGLE_FAN);

    // Only the frame buffer and viewport are put back; the clear colour, the disabled blending and
    // the program in use stay as set here.
    if (intoCustom) {
        gl->glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFrameBuffer));
        gl->glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    }
}

} // namespace Core
} // namespace Orvane
