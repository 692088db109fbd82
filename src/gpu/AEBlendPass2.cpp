#include "gpu/AEBlendPass2.h"

#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// A centred quad from -1 to 1: (x, y, u, v) per vertex, drawn as a triangle strip.
const float kQuad[16] = {
    1.0f,  1.0f,  1.0f, 1.0f, //
    1.0f,  -1.0f, 1.0f, 0.0f, //
    -1.0f, 1.0f,  0.0f, 1.0f, //
    -1.0f, -1.0f, 0.0f, 0.0f, //
};

std::string vertexSource(bool withPrevious) {
    std::string text = "attribute vec2 position;\nattribute vec2 inCoords;\nvarying vec2 "
                       "textureCoords;\nuniform mat4 transform;\n"
                       "uniform mat4 projection;\nuniform vec2 size;\nuniform lowp float flip_source;\n";
    if (withPrevious) {
        text += "varying vec4 location;\n";
    }
    text += "void main() {\n"
            "   vec4 vertex = projection * transform * vec4(position * size * 0.5, 0.0, 1.0);\n"
            "   gl_Position = vertex;\n"
            "   textureCoords = vec2(inCoords.x, inCoords.y * sign(flip_source) + step(flip_source, 0.0));\n";
    if (withPrevious) {
        text += "   location = vertex;\n";
    }
    text += "}";
    return text;
}

std::string fragmentSource(bool withPrevious, BlendMode mode, bool applyAlpha) {
    std::string text = "varying vec2 textureCoords;\nuniform float alpha;\nuniform highp sampler2D texture;\n";
    if (withPrevious) {
        text +=
            "varying vec4 location;\nuniform lowp float flip_previous;\nuniform highp sampler2D previousTexture;\n";
    }
    text += BlendModes::GetBlendDefineStr(mode);
    text += "void main(){\n"
            "vec4 sourceColor = texture2D(texture, textureCoords);\n"
            "float sourceAlpha = sourceColor.a;\n"
            "sourceColor.a = sourceColor.a * alpha;\n";
    if (!withPrevious) {
        text += "gl_FragColor = sourceColor;\n}";
        return text;
    }
    // A transparent layer pixel is written as it is; elsewhere frag_alpha is
    // at least the layer's alpha, so the division is safe.
    text += "   vec2 screenCoords = location.xy / location.w / 2.0 + 0.5;\n"
            "   screenCoords.y = screenCoords.y * sign(flip_previous) + step(flip_previous, 0.0);\n"
            "if (sourceColor.a == 0.0){\n"
            "   gl_FragColor = sourceColor;\n"
            "}else{\n"
            "    vec4 previousColor = texture2D(previousTexture, screenCoords);\n"
            "    float frag_alpha = sourceColor.a + previousColor.a * (1.0 - sourceColor.a);\n"
            "    gl_FragColor = vec4((1.0 - sourceColor.a / frag_alpha) * previousColor.rgb + sourceColor.a "
            "/ frag_alpha * "
            "((1.0 - previousColor.a) * sourceColor.rgb + previousColor.a * ";
    text += BlendModes::GetBlendName(mode);
    text += "(previousColor.rgb, sourceColor.rgb)), ";
    text += applyAlpha ? "sourceColor.a);}\n}" : "sourceAlpha);}\n}";
    return text;
}

} // namespace

AEBlendPass2::AEBlendPass2(RenderPassParent* layer)
    : RenderPass(layer, false, 0, 0), mShader(nullptr), mVertexBuffer(0), mPreviousTexture(),
      mBlendMode(BlendModeNormal), mShaderDirty(true), mApplyAlpha(true), mAlpha(1.0f), mTransform(true),
      mProjection(true), mSourceSize(2.0f, 2.0f) {}

AEBlendPass2::AEBlendPass2(const AEBlendPass2& other)
    : RenderPass(other), mShader(nullptr), mVertexBuffer(0), mPreviousTexture(other.mPreviousTexture),
      mBlendMode(other.mBlendMode), mShaderDirty(true), mApplyAlpha(other.mApplyAlpha), mAlpha(other.mAlpha),
      mTransform(other.mTransform), mProjection(other.mProjection), mSourceSize(other.mSourceSize) {}

AEBlendPass2::~AEBlendPass2() {
    freeResources();
}

void AEBlendPass2::freeResources() {
    delete mShader;
    mShader = nullptr;
    if (mVertexBuffer != 0) {
        Driver::GL()->glDeleteBuffers(1, &mVertexBuffer);
        mVertexBuffer = 0;
    }
}

void AEBlendPass2::setPreviousTexture(GLTexture texture) {
    if ((texture.id == 0) != (mPreviousTexture.id == 0)) {
        mShaderDirty = true;
    }
    mPreviousTexture = texture;
}

void AEBlendPass2::setBlendMode(BlendMode mode) {
    if (mode != mBlendMode) {
        mBlendMode = mode;
        mShaderDirty = true;
    }
}

void AEBlendPass2::setAlpha(float alpha, bool applyAlpha) {
    mAlpha = alpha;
    if (applyAlpha != mApplyAlpha) {
        mApplyAlpha = applyAlpha;
        mShaderDirty = true;
    }
}

void AEBlendPass2::setTransForm(const Affine& transform) {
    mTransform.setWithAffine(transform);
}

void AEBlendPass2::prepareForFrame(const TimeUnit& time) {
    RenderPass::prepareForFrame(time);
    if (mVertexBuffer == 0) {
        OpenGLSuite* gl = Driver::GL();
        gl->glGenBuffers(1, &mVertexBuffer);
        gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
        gl->glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void AEBlendPass2::unprepare() {
    RenderPass::unprepare();
    freeResources();
}

void AEBlendPass2::buildShader() {
    if (mShader != nullptr && !mShaderDirty) {
        return;
    }
    delete mShader;
    const bool withPrevious = mPreviousTexture.id != 0;
    mShader = new GLShader(vertexSource(withPrevious), fragmentSource(withPrevious, mBlendMode, mApplyAlpha));
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("inCoords", 1);
    mShaderDirty = false;
}

void AEBlendPass2::drawSelf(GLTexture source, const TimeUnit&) {
    if (source.id == 0 || mVertexBuffer == 0) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
    buildShader();
    mShader->useProgram();

    mShader->setUniformMatrix4f("projection", mProjection, 1);
    mShader->setUniformMatrix4f("transform", mTransform, 1);
    mShader->setUniform1f("alpha", mAlpha);
    mShader->setUniform2f("size", mSourceSize);
    mShader->setUniform1f("flip_source", source.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("texture", GL_TEXTURE_2D, static_cast<int>(source.id), 0);
    if (mPreviousTexture.id != 0) {
        mShader->setUniform1f("flip_previous", mPreviousTexture.flipped ? -1.0f : 1.0f);
        mShader->setUniformTexture("previousTexture", GL_TEXTURE_2D, static_cast<int>(mPreviousTexture.id),
                                   1);
    }

    gl->glBindBuffer(GL_ARRAY_BUFFER, mVertexBuffer);
    mShader->setAttribute2fv(0, reinterpret_cast<const float*>(0), 16);
    mShader->setAttribute2fv(1, reinterpret_cast<const float*>(8), 16);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    mShader->disableVertexAttributeArray(0);
    mShader->disableVertexAttributeArray(1);
    mShader->unuseProgram();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace Core
} // namespace Orvane
