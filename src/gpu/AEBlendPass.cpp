/*
 * Supplies the shader texts and placement uniforms for drawing a source texture through a 2D
 * affine transform. The base class drives it: its draw asks for the two texts when the shader has
 * to be rebuilt, then calls the uniform setter with the program in use. The vertex text scales the
 * unit square to source pixels, applies the affine and moves the origin to the centre of the view,
 * which is the space the projection set by setViewSize covers. The size, transform and view are
 * uniforms, so changing them needs no new shader, whereas the blend mode is written into the
 * fragment text.
 */
#include "gpu/AEBlendPass.h"

#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// The unit square, y down: (x, y, u, v) per vertex, drawn as a triangle strip.
const float kQuad[16] = {
    1.0f, 0.0f, 1.0f, 1.0f, //
    1.0f, 1.0f, 1.0f, 0.0f, //
    0.0f, 0.0f, 0.0f, 1.0f, //
    0.0f, 1.0f, 0.0f, 0.0f, //
};

std::string vertexSource(bool withPrevious) {
    std::string text = "attribute vec2 position;\nattribute vec2 inCoords;\nvarying vec2 "
                       "textureCoords;\nuniform float affine[6];\n"
                       "uniform mat4 projection;\nuniform vec2 size;\nuniform vec2 viewPort;\nuniform lowp "
                       "float flip_source;\n";
    if (withPrevious) {
        text += "varying vec4 location;\n";
    }
    text +=
        "vec2 transform(float affine[6], vec2 pos){\n"
        "    float x = affine[0] * pos.x + affine[2] * pos.y + affine[4];\n"
        "    float y = affine[1] * pos.x + affine[3] * pos.y + affine[5];\n"
        "    return vec2(x, y);\n"
        "}\n"
        "void main() {\n"
        "   vec2 pos = transform(affine, position * size);\n"
        "   vec4 vertex = projection * vec4(pos.x - viewPort.x * 0.5, viewPort.y * 0.5 - pos.y, 0.0, 1.0);\n"
        "   gl_Position = vertex;\n"
        "   textureCoords = vec2(inCoords.x, inCoords.y * sign(flip_source) + step(flip_source, 0.0));\n";
    if (withPrevious) {
        text += "   location = vertex;\n";
    }
    text += "}";
    return text;
}

// Without a previous texture the source is written with its alpha scaled by the opacity. Otherwise
// source and previous are composited. With both alphas at 0.5, frag_alpha is 0.75, so the previous
// colour weighs 1/3 and the source 2/3; half of that source share is the plain source colour and
// half the blended one.
std::string fragmentSource(bool withPrevious, BlendMode mode) {
    std::string text = "varying vec2 textureCoords;\nuniform float alpha;\nuniform highp sampler2D texture;\n";
    if (withPrevious) {
        text +=
            "varying vec4 location;\nuniform lowp float flip_previous;\nuniform highp sampler2D previousTexture;\n";
    }
    // GLSL needs a function declared before its use, so the blend function goes in ahead of main.
    text += BlendModes::GetBlendDefineStr(mode);
    text += "void main(){\n"
            "vec4 sourceColor = texture2D(texture, textureCoords);\n"
            "sourceColor.a = sourceColor.a * alpha;\n";
    if (!withPrevious) {
        text += "gl_FragColor = sourceColor;\n}";
        return text;
    }
    // Separable blending of straight-alpha colours. Where both pixels are
    // fully transparent the result is transparent black, not 0 / 0.
    text += "   vec2 screenCoords = location.xy / location.w / 2.0 + 0.5;\n"
            "   screenCoords.y = screenCoords.y * sign(flip_previous) + step(flip_previous, 0.0);\n"
            "   vec4 previousColor = texture2D(previousTexture, screenCoords);\n"
            "   float frag_alpha = sourceColor.a + previousColor.a * (1.0 - sourceColor.a);\n"
            "   if (frag_alpha == 0.0) {\n"
            "       gl_FragColor = vec4(0.0);\n"
            "   } else {\n"
            "   gl_FragColor = vec4((1.0 - sourceColor.a / frag_alpha) * previousColor.rgb + sourceColor.a / "
            "frag_alpha * "
            "((1.0 - previousColor.a) * sourceColor.rgb + previousColor.a * ";
    // The name has to match the function added above. The previous colour is passed first, as
    // base, and the source second, as blend; the order matters for modes that are not symmetric.
    text += BlendModes::GetBlendName(mode);
    text += "(previousColor.rgb, sourceColor.rgb)), frag_alpha);\n   }\n}\n";
    return text;
}

} // namespace

// The view starts at 0 x 0 so that setViewSize(1, 1) sees a change and sets the projection instead
// of returning early.
AEBlendPass::AEBlendPass(RenderPassParent* layer)
    : AEBlendPassBase(layer, kQuad), mTransform(true), mProjection(true), mSourceWidth(1), mSourceHeight(1),
      mViewWidth(0), mViewHeight(0) {
    setViewSize(1, 1);
}

// As in the other constructor, the zero view size lets setViewSize go through, and the projection
// is computed again from the copied size.
AEBlendPass::AEBlendPass(const AEBlendPass& other)
    : AEBlendPassBase(other), mTransform(other.mTransform), mProjection(true), mSourceWidth(other.mSourceWidth),
      mSourceHeight(other.mSourceHeight), mViewWidth(0), mViewHeight(0) {
    setViewSize(other.mViewWidth, other.mViewHeight);
}

// An unchanged size returns early, which also leaves a matrix given to setProjection in place; a
// new size replaces it.
void AEBlendPass::setViewSize(int width, int height) {
    if (width == mViewWidth && height == mViewHeight) {
        return;
    }
    mViewWidth = width;
    mViewHeight = height;
    // Halved as floats, so that a view of odd size maps onto whole pixels.
    const float halfWidth = static_cast<float>(width) / 2.0f;
    // This has to agree with the shader's viewPort * 0.5: a height of 5 gives 2.5 in both, where
    // integer halving would give 2.
    const float halfHeight = static_cast<float>(height) / 2.0f;
    mProjection.setOrtho(-halfWidth, halfWidth, halfHeight, -halfHeight, -1.0f, 100.0f);
}

void AEBlendPass::setSourceTextureSize(int width, int height) {
    mSourceWidth = width;
    mSourceHeight = height;
}

std::string AEBlendPass::vertexShaderText(bool withPrevious) const {
    return vertexSource(withPrevious);
}

// The mode becomes part of the text, which is why the base class marks the shader dirty when the
// mode changes.
std::string AEBlendPass::fragmentShaderText(bool withPrevious) const {
    return fragmentSource(withPrevious, blendMode());
}

void AEBlendPass::setPlacementUniforms(GLShader* shader) {
    // The shader takes x' = a x + b y + tx, y' = c x + d y + ty column by column.
    const float affine[6] = {mTransform.a, mTransform.c,  mTransform.b,
                             mTransform.d, mTransform.tx, mTransform.ty};
    // In the shader, elements 0, 2 and 4 make x, and 1, 3 and 5 make y.
    shader->setUniform1fv("affine", affine, 6);
    shader->setUniformMatrix4f("projection", mProjection, 1);
    shader->setUniform2f("size", static_cast<float>(mSourceWidth), static_cast<float>(mSourceHeight));
    shader->setUniform2f("viewPort", static_cast<float>(mViewWidth), static_cast<float>(mViewHeight));
}

} // namespace Core
} // namespace Orvane
