/*
 * Draws a source texture, turned by quarter turns, into a destination held apart from the base
 * class's own. prepareForFrame() must come first, as RenderPass::draw() arranges, because
 * drawSelf() draws nothing without that destination. The rotation lives entirely in the texture
 * coordinates of the chosen quad, while the shader only handles flipped sources. Quad, shader and
 * destination are made once and reused until freeResources(), after which the next draw() rebuilds
 * them.
 */
#include "gpu/RotateRenderPass.h"

#include "gpu/Driver.h"
#include "gpu/GLRenderDestination.h"
#include "gpu/GLShader.h"
#include "gpu/TexturedQuad.h"

namespace Orvane {
namespace Core {

namespace {

bool isQuarterTurn(RotationType type) {
    return type == RotationType90 || type == RotationType270;
}

// Per rotation, four (x, y, u, v) vertices drawn as a triangle strip.
const float kQuads[4][16] = {
    {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f, -1.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 1.0f, 1.0f, 0.0f, -1.0f, -1.0f, 1.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 0.0f, 1.0f},
};

// With flip 1, sign gives 1 and step gives 0, so v is unchanged; with flip -1 they give -1 and 1,
// so v becomes 1 - v, for example 0.25 becomes 0.75.
const char* const kRotateVertexSource =
    "attribute vec2 position;\n attribute vec2 inCoords;\n varying vec2 textureCoords;\nuniform lowp float "
    "flip;\n"
    "void main(){gl_Position = vec4(position, 0.0, 1.0); textureCoords = vec2(inCoords.x, inCoords.y * "
    "sign(flip) + step(flip, 0.0));}";

const char* const kRotateFragmentSource = "varying vec2 textureCoords;\n uniform sampler2D texture;\n"
                                          "void main(){gl_FragColor = texture2D(texture, textureCoords);\n}";

} // namespace

RotationType rotationTypeFromDegrees(int degrees) {
    // A C++ remainder keeps the sign of the dividend: -450 % 360 is -90, and adding 360 gives 270.
    // The outer remainder is for angles that were not negative: 90 becomes 450, then 90 again.
    const int d = ((degrees % 360) + 360) % 360;
    if (d <= 45 || d > 315) {
        return RotationTypeNone;
    }
    if (d <= 135) {
        return RotationType90;
    }
    if (d <= 225) {
        return RotationType180;
    }
    return RotationType270;
}

// With no parent, width() and height() return these sizes unscaled: a 1920 x 1080 frame turned by
// 90 degrees makes a 1080 x 1920 pass.
RotateRenderPass::RotateRenderPass(int width, int height, RotationType type)
    : RenderPass(nullptr, false, isQuarterTurn(type) ? height : width, isQuarterTurn(type) ? width : height),
      mRotationType(type) {}

RotateRenderPass::RotateRenderPass(int width, int height, int degrees)
    : RotateRenderPass(width, height, rotationTypeFromDegrees(degrees)) {}

RotateRenderPass::~RotateRenderPass() = default;

void RotateRenderPass::freeResources() {
    mShader.reset();
    mRotatedDestination.reset();
    mVertexBuffer.reset();
}

void RotateRenderPass::unprepare() {
    RenderPass::unprepare();
    freeResources();
}

void RotateRenderPass::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    if (mRotatedDestination == nullptr) {
        mRotatedDestination =
            std::make_unique<GLRenderDestination>(width(false), height(false), -1, true, -1);
    }
}

GLTexture RotateRenderPass::getRotatedTexture() const {
    if (mRotatedDestination == nullptr) {
        return GLTexture();
    }
    return GLTexture(static_cast<unsigned int>(mRotatedDestination->texture()), false);
}

void RotateRenderPass::drawSelf(GLTexture source, const TimeUnit&) {
    // On this early return the rotated texture keeps whatever it held before.
    if (source.id == 0 || mRotatedDestination == nullptr) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    mRotatedDestination->bindDestination();

    // Filled once, as the rotation is fixed at construction; a value outside 0..3 falls back to
    // the unrotated row.
    if (!mVertexBuffer) {
        const int type = static_cast<int>(mRotationType);
        const float* quad = kQuads[(type >= 0 && type < 4) ? type : 0];
        mVertexBuffer = OwnedBuffer::generate();
        gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer.get());
        gl->glBufferData(GL_ARRAY_BUFFER, sizeof(kQuads[0]), quad, GL_STATIC_DRAW);
    }

    if (mShader == nullptr) {
        mShader = std::make_unique<GLShader>(kRotateVertexSource, kRotateFragmentSource);
        bindQuadAttributes(mShader.get());
    }

    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glDisable(GL_BLEND);

    mShader->useProgram();
    mShader->setUniform1f("flip", source.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(source.id), 0);

    drawTexturedQuad(mShader.get(), mVertexBuffer.get(), GL_TRIANGLE_STRIP);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace Core
} // namespace Orvane
