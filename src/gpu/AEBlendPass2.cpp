/*
 * Supplies the shader texts and placement uniforms for a quad centred on the origin, placed by a
 * 4x4 transform and a projection. The base class asks for the texts when it rebuilds the shader
 * and sets the uniforms on each draw that goes ahead. The opacity, size and matrices are uniforms,
 * while the blend mode and the choice of output alpha are written into the fragment text, so a
 * change of either has to mark the shader dirty.
 */
#include "gpu/AEBlendPass2.h"

#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// A centred quad from -1 to 1: (x, y, u, v) per vertex, drawn as a triangle strip.
const float kCentredQuad[16] = {
    1.0f,  1.0f,  1.0f, 1.0f, //
    1.0f,  -1.0f, 1.0f, 0.0f, //
    -1.0f, 1.0f,  0.0f, 1.0f, //
    -1.0f, -1.0f, 0.0f, 0.0f, //
};

// The corners are at -1 and 1, so half the size is applied: 200 x 100 puts them at x = -100 and
// 100, y = -50 and 50. The transform therefore acts about the quad's centre. The flip expression
// keeps v for 1 and gives 1 - v for -1.
std::string blendPass2VertexSource(bool withPrevious) {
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

// The texture's alpha is saved in sourceAlpha before the opacity scales it, so that either can be
// written at the end. The applyAlpha choice affects just the variant with a previous texture; the
// other writes the scaled alpha.
std::string blendPass2FragmentSource(bool withPrevious, BlendMode mode, bool applyAlpha) {
    std::string text = "varying vec2 textureCoords;\nuniform float alpha;\nuniform highp sampler2D texture;\n";
    if (withPrevious) {
        text +=
            "varying vec4 location;\nuniform lowp float flip_previous;\nuniform highp sampler2D previousTexture;\n";
    }
    // Placed before main, which calls the function defined here.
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
    // With a texture alpha of 0.8 and an opacity of 0.5, the written alpha is 0.4 when the opacity
    // is applied and 0.8 when it is not. The colour is mixed with 0.4 in both cases.
    text += applyAlpha ? "sourceColor.a);}\n}" : "sourceAlpha);}\n}";
    return text;
}

} // namespace

// A source size of 2 x 2 cancels the shader's factor of 0.5, so until a size is set the quad keeps
// its corners at -1 and 1.
AEBlendPass2::AEBlendPass2(RenderPassParent* layer)
    : AEBlendPassBase(layer, kCentredQuad), mApplyAlpha(true), mTransform(true), mProjection(true),
      mSourceSize(2.0f, 2.0f) {}

AEBlendPass2::AEBlendPass2(const AEBlendPass2& other)
    : AEBlendPassBase(other), mApplyAlpha(other.mApplyAlpha), mTransform(other.mTransform),
      mProjection(other.mProjection), mSourceSize(other.mSourceSize) {}

// The opacity is a uniform and takes effect at the next draw. The flag selects different shader
// text, so a change of it forces a rebuild, and setting the same value again does not.
void AEBlendPass2::setAlpha(float alpha, bool applyAlpha) {
    mAlpha = alpha;
    if (applyAlpha != mApplyAlpha) {
        mApplyAlpha = applyAlpha;
        mShaderDirty = true;
    }
}

// The 2D affine is stored in the 4x4 matrix that the vertex shader multiplies with.
void AEBlendPass2::setTransForm(const Affine& transform) {
    mTransform.setWithAffine(transform);
}

std::string AEBlendPass2::vertexShaderText(bool withPrevious) const {
    return blendPass2VertexSource(withPrevious);
}

std::string AEBlendPass2::fragmentShaderText(bool withPrevious) const {
    return blendPass2FragmentSource(withPrevious, blendMode(), mApplyAlpha);
}

// Called by the base class after useProgram. The projection is applied last, after the transform,
// in the vertex text.
void AEBlendPass2::setPlacementUniforms(GLShader* shader) {
    shader->setUniformMatrix4f("projection", mProjection, 1);
    shader->setUniformMatrix4f("transform", mTransform, 1);
    shader->setUniform2f("size", mSourceSize);
}

} // namespace Core
} // namespace Orvane
