/*
 * Builds the GLSL texts of the layer composite shader by joining string pieces chosen by the
 * options. The vertex text is a shared head, a 2D or 3D tail and a shared end; the fragment text
 * declares its inputs, adds the texture reader and the blend function, then writes main() step by
 * step. The pieces meet only through GLSL names such as result, matteColor, alpha_s and
 * frag_alpha, so each must follow the piece that declares what it uses. Nothing is kept between
 * calls.
 */
#include "composition/layers/CompositeShaderSource.h"

namespace Orvane {
namespace Core {

namespace {

// The xy of inCoords is the texture coordinate, and its w is a factor that matteLine() multiplies
// into the alpha. The clip position travels in location, from which the fragment shader derives
// its screen coordinates.
const char* const kVertexHead = "attribute vec2 position;\n"
                                "attribute vec4 inCoords;\n"
                                "varying vec4 textureCoords;\n"
                                "varying vec4 location;\n"
                                "uniform vec2 viewPort;\n"
                                "uniform mat4 transform;\n";

// Moves pixel positions with the origin at the top left and y down to a centred frame with y up:
// in a 200 x 100 viewPort, (0, 0) becomes (-100, 50) and (200, 100) becomes (100, -50). main()
// stays open here; kVertexEnd closes it.
const char* const kVertexTail2D = "uniform mat4 projection;\n"
                                  "uniform lowp float flip_source;\n"
                                  "void main(){\n"
                                  "vec2 vertex = vec2(position.x - viewPort.x * 0.5, viewPort.y * 0.5 - position.y);\n"
                                  "vec4 result = projection * transform * vec4(vertex, 0.0, 1.0);\n";

// Differs from the 2D tail only by the camera, applied after the layer's transform and before the
// projection.
const char* const kVertexTail3D = "uniform mat4 camera;\n"
                                  "uniform mat4 projection;\n"
                                  "uniform lowp float flip_source;\n"
                                  "void main(){\n"
                                  "vec2 vertex = vec2(position.x - viewPort.x * 0.5, viewPort.y * 0.5 - position.y);\n"
                                  "vec4 result = projection * camera * transform * vec4(vertex, 0.0, 1.0);\n";

// The flip expression keeps y when flip_source is 1 and gives 1 - y when it is -1, so 0.25 becomes
// 0.75. A value of 0 would put every vertex at y = 1, so the uniform must be non-zero.
const char* const kVertexEnd = "gl_Position = result;\n"
                               "location = result;\n"
                               "textureCoords = vec4(inCoords.x, inCoords.y * sign(flip_source) + "
                               "step(flip_source, 0.0), inCoords.z, inCoords.w);\n"
                               "}";

// Hardware bilinear read.
const char* const kReadHardware = "vec4 ReadTexture(sampler2D tex, vec2 coord, float width, float height){\n"
                                  "    return texture2D(tex, coord);\n"
                                  "}\n";

// Bilinear between the four texel centres around the coordinate, weighted by
// the coordinate's fraction inside its texel.
const char* const kReadBilinear = "vec4 ReadTexture(sampler2D tex, vec2 coord, float width, float height){\n"
                                  "    float fx = coord.x * width;\n"
                                  "    float fy = coord.y * height;\n"
                                  "    float nX = float(int(fx));\n"
                                  "    float nY = float(int(fy));\n"
                                  "    vec2 centre = vec2((nX + 0.5) / width, (nY + 0.5) / height);\n"
                                  "    vec2 texel = vec2(1.0 / width, 1.0 / height);\n"
                                  "    vec4 c00 = texture2D(tex, centre);\n"
                                  "    vec4 c10 = texture2D(tex, centre + vec2(texel.x, 0.0));\n"
                                  "    vec4 c01 = texture2D(tex, centre + vec2(0.0, texel.y));\n"
                                  "    vec4 c11 = texture2D(tex, centre + texel);\n"
                                  "    float a = fract(fx);\n"
                                  "    float b = fract(fy);\n"
                                  "    return mix(mix(c00, c10, a), mix(c01, c11, a), b);\n"
                                  "}\n";

// A tent that falls from 1 at 0 to 0 at a distance of 2. It has no clamp and would go negative
// further out, but bicubic() asks only for distances up to 2. For a fraction of 0.25 the four taps
// weigh 0.375, 0.875, 0.625 and 0.125; they add up to 2, which is why the sum is normalised.
const char* const kTriangular = "float Triangular(float t){\n"
                                "    t = t / 2.0;\n"
                                "    if (t < 0.0) {\n"
                                "        return t + 1.0;\n"
                                "    }\n"
                                "    return 1.0 - t;\n"
                                "}\n";

// All bounds are strict: f of exactly -0.5 or 0.5 weighs 0.
const char* const kBell = "float BellFunc(float x){\n"
                          "    float f = (x / 2.0) * 1.5;\n"
                          "    if (f > -1.5 && f < -0.5) {\n"
                          "        return 0.5 * (f + 1.5) * (f + 1.5);\n"
                          "    } else if (f > -0.5 && f < 0.5) {\n"
                          "        return 0.75 - f * f;\n"
                          "    } else if (f > 0.5 && f < 1.5) {\n"
                          "        return 0.5 * (f - 1.5) * (f - 1.5);\n"
                          "    }\n"
                          "    return 0.0;\n"
                          "}\n";

// 4 x 4 texels around the coordinate, normalised by the sum of the weights.
std::string bicubic(const char* kernel) {
    std::string text = "vec4 ReadTexture(sampler2D tex, vec2 coord, float width, float height){\n"
                       "    float fx = coord.x * width;\n"
                       "    float fy = coord.y * height;\n"
                       "    float a = fract(fx);\n"
                       "    float b = fract(fy);\n"
                       "    float nX = float(int(fx));\n"
                       "    float nY = float(int(fy));\n"
                       "    vec2 centre = vec2(nX / width + 0.5 / width, nY / height + 0.5 / height);\n"
                       "    vec4 sum = vec4(0.0);\n"
                       "    vec4 weights = vec4(0.0);\n"
                       "    for (int m = -1; m <= 2; m++) {\n"
                       "        for (int n = -1; n <= 2; n++) {\n"
                       "            vec4 tap = texture2D(tex, centre + vec2(float(m) / width, float(n) / height));\n"
                       "            float weight = ";
    // The kernel is spliced in by name, once per axis, and the product of the two is the tap's
    // weight. Its definition must stand earlier in the shader text.
    text += kernel;
    text += "(float(m) - a) * ";
    text += kernel;
    // The sign of the argument does not matter with the two kernels used here, as both are
    // symmetric around 0.
    text += "(-(float(n) - b));\n"
            "            sum = sum + tap * weight;\n"
            "            weights = weights + vec4(weight);\n"
            "        }\n"
            "    }\n"
            "    return sum / weights;\n"
            "}\n";
    return text;
}

// Gives 1 inside the unit square and 0 outside. The bounds are half open: 0.0 counts as inside,
// 1.0 as outside.
const char* const kPixelStrength = "float pixelStrength(vec2 pos){\n"
                                   "    float x = step(0.0, pos.x) * (1.0 - step(1.0, pos.x));\n"
                                   "    float y = step(0.0, pos.y) * (1.0 - step(1.0, pos.y));\n"
                                   "    return x * y;\n"
                                   "}";

// Gives the statement that sets alpha_s, the share of the layer its matte lets through. Each case
// but None reads matteColor and matteAlpha, which fragmentText() declares only when a matte is
// set. With a matte alpha of 0.8 and a matteAlpha of 0.5, the alpha matte keeps 0.4 and the
// inverted one 0.6.
const char* matteLine(TrackMatteType type) {
    switch (type) {
    case kTrackMatteNone:
        return "alpha_s = textureCoords.w;\n";
    case kTrackMatteAlpha:
        return "alpha_s = textureCoords.w * matteColor.a * matteAlpha;\n";
    case kTrackMatteAlphaInverted:
        return "alpha_s = textureCoords.w * (1.0 - matteColor.a * matteAlpha);\n";
    // The brightness is multiplied by the matte's alpha because the colours are straight, so a
    // transparent but bright pixel lets nothing through. Opaque pure red at full matteAlpha keeps
    // 0.299, or 0.701 inverted.
    case kTrackMatteLuma:
        return "alpha_s = textureCoords.w * (matteColor.r * 0.299 + matteColor.g * 0.587 + matteColor.b * 0.114) "
               "* matteColor.a * matteAlpha;\n";
    case kTrackMatteLumaInverted:
        return "alpha_s = textureCoords.w * (1.0 - (matteColor.r * 0.299 + matteColor.g * 0.587 + "
               "matteColor.b * 0.114) * matteColor.a * matteAlpha);\n";
    }
    // For a value outside the enum, alpha_s keeps the 1.0 that fragmentText() gave it.
    return "";
}

} // namespace

// Every field takes part. A new option that alters the text must be added here too, or options
// with different texts would compare equal and a kept program could be taken for the wrong ones.
bool CompositeShaderOptions::operator==(const CompositeShaderOptions& o) const {
    return blendMode == o.blendMode && matteType == o.matteType && resampleMode == o.resampleMode &&
           useScreenTexture == o.useScreenTexture && depthPeeling == o.depthPeeling &&
           withPrevious == o.withPrevious && drawAsFinal == o.drawAsFinal && is3D == o.is3D &&
           adjustmentLayer == o.adjustmentLayer && lowPrecisionDepth == o.lowPrecisionDepth;
}

std::string CompositeShaderSource::readTextureFunction(LayerResampleMode mode) {
    switch (mode) {
    case kLayerResampleHardwareBilinear:
        return kReadHardware;
    case kLayerResampleManualBilinear:
        return kReadBilinear;
    case kLayerResampleBicubicTriangular:
        // The kernel goes first because GLSL needs a function declared before it is called.
        return std::string(kTriangular) + bicubic("Triangular");
    case kLayerResampleBicubicBell:
        return std::string(kBell) + bicubic("BellFunc");
    }
    // fragmentText() calls ReadTexture whatever the options, so a shader built with an unknown
    // mode would not compile.
    return "";
}

std::string CompositeShaderSource::vertexText(const CompositeShaderOptions& options) {
    std::string text = kVertexHead;
    text += options.is3D ? kVertexTail3D : kVertexTail2D;
    text += kVertexEnd;
    return text;
}

std::string CompositeShaderSource::fragmentText(const CompositeShaderOptions& o) {
    const bool matte = o.matteType != kTrackMatteNone;
    std::string text = "varying vec4 textureCoords;\nvarying vec4 location;\nuniform sampler2D previousTexture;\n";
    // Declared even without depth peeling, so lowPrecisionDepth changes the text in either case.
    text += o.lowPrecisionDepth ? "uniform mediump sampler2D lastDepthTexture;\n"
                                : "uniform highp sampler2D lastDepthTexture;\n";
    text += "uniform sampler2D sourceTexture;\nuniform vec2 sourceSize;\nuniform lowp float alpha;\n"
            "uniform vec2 viewPort;\nuniform lowp float flip_previous;\nuniform lowp float flip_source;\n";
    if (matte) {
        text += "uniform sampler2D matteTexture;\nuniform mat4 matteTransform;\nuniform vec2 matteSize;\n"
                "uniform lowp float matteAlpha;\nuniform lowp float flip_matte;\n";
    }
    text += readTextureFunction(o.resampleMode);
    text += BlendModes::GetBlendDefineStr(o.blendMode);
    text += kPixelStrength;
    // Dividing by w and mapping -1..1 to 0..1 gives the place on screen: x = 1 with w = 2 becomes
    // 0.75. The unflipped screenCoordsOrigin is kept for the matte; screenCoords follows the
    // orientation of the previous texture.
    text += "void main(){\n"
            "vec2 screenCoordsOrigin = location.xy / location.w / 2.0 + 0.5;\n"
            "vec2 screenCoords = vec2(screenCoordsOrigin.x, screenCoordsOrigin.y * sign(flip_previous) + "
            "step(flip_previous, 0.0));\n";
    // Stands first so that rejected fragments read no colour textures. The factor just below 1
    // also rejects depths a hair in front of the last peel, besides equal ones. A stored depth of
    // 0.0 rejects everything.
    if (o.depthPeeling) {
        // Keeps the farthest fragment in front of the previous peel.
        text += "float lastDepth = texture2D(lastDepthTexture, screenCoords).r * 0.9999999;\n"
                "float currDepth = gl_FragCoord.z;\n"
                "if(lastDepth == 0.0 || step(lastDepth, currDepth) == 1.0)\n"
                "{discard;}\n";
    }
    if (o.withPrevious) {
        text += "vec4 previousColor = texture2D(previousTexture, screenCoords);\n";
    }
    // With a screen texture the content is read at the fragment's place on screen, so the layer's
    // rectangle only decides which part shows. The flip is repeated here because only
    // textureCoords got it in the vertex shader.
    if (o.useScreenTexture) {
        text += "vec4 sourceColor = ReadTexture(sourceTexture, vec2(screenCoords.x, screenCoords.y * "
                "sign(flip_source) + step(flip_source, 0.0)), sourceSize.x, sourceSize.y);\n";
    } else {
        text += "vec4 sourceColor = ReadTexture(sourceTexture, textureCoords.xy, sourceSize.x, sourceSize.y);\n";
    }
    // In a 200 x 100 viewPort, the screen point (0.25, 0.9) is pixel (50, 10) with y down. With an
    // identity transform and a 100 x 50 matte that gives (0.5, 0.2), and turning y up again gives
    // (0.5, 0.8).
    if (matte) {
        // Composition pixels (y down) through the inverse matte transform into
        // matte pixels; transparent outside the matte's rectangle.
        text += "vec2 matteCoords = (matteTransform * vec4(screenCoordsOrigin.x * viewPort.x, (1.0 - "
                "screenCoordsOrigin.y) * viewPort.y, 0.0, 1.0)).xy / matteSize;\n"
                "matteCoords.y = 1.0 - matteCoords.y;\n"
                "matteCoords = vec2(matteCoords.x, matteCoords.y * sign(flip_matte) + step(flip_matte, 0.0));"
                "vec4 matteColor = ReadTexture(matteTexture, matteCoords, matteSize.x, matteSize.y) * "
                "pixelStrength(matteCoords);\n";
    }
    // Kept apart from the source's alpha because the adjustment formula below needs the coverage
    // alone.
    text += "float alpha_s = 1.0;\n";
    text += matteLine(o.matteType);
    text += "sourceColor.a = sourceColor.a * alpha_s;\n";
    if (o.drawAsFinal) {
        text += "sourceColor.a = sourceColor.a * alpha;\n";
    }
    // Comes after the matte and the opacity, so that fragments hidden by either are discarded too.
    if (o.is3D) {
        // Transparent fragments of 3D layers write no depth.
        text += "if (sign(sourceColor.a) == 0.0){discard;}";
    }
    // Without a texture below there is nothing to blend: the straight-alpha source is the output,
    // and main() is closed here.
    if (!o.withPrevious) {
        text += "gl_FragColor = sourceColor;\n}";
        return text;
    }
    // An adjustment layer replaces what lies below in proportion to its coverage, not its own
    // alpha. With content alpha 0.5, full coverage and opacity, over an opaque pixel, the result
    // is 0.5, where an ordinary layer gives 1.
    if (o.adjustmentLayer) {
        text += o.drawAsFinal ? "float frag_alpha = sourceColor.a + previousColor.a * (1.0 - alpha_s * alpha);\n"
                              : "float frag_alpha = sourceColor.a + previousColor.a * (1.0 - alpha_s);\n";
    } else {
        text += "float frag_alpha = sourceColor.a + previousColor.a * (1.0 - sourceColor.a);\n";
    }
    // Straight-alpha separable blending. Where nothing is left (both pixels
    // fully transparent) the result is transparent black rather than 0 / 0.
    text += "if (frag_alpha == 0.0) {\n"
            "    gl_FragColor = vec4(0.0);\n"
            "} else {\n"
            "gl_FragColor = vec4((1.0 - sourceColor.a / frag_alpha) * previousColor.rgb + sourceColor.a / "
            "frag_alpha * ((1.0 - previousColor.a) * sourceColor.rgb + previousColor.a * ";
    // Completes the call to the function that GetBlendDefineStr() put above main(), backdrop
    // first. Over an opaque pixel, a source alpha of 0.25 gives 0.75 of the backdrop plus 0.25 of
    // the blended colour.
    text += BlendModes::GetBlendName(o.blendMode);
    // When not final, the colour is still weighted by frag_alpha, but the alpha written leaves out
    // what lies below.
    text += o.drawAsFinal ? "(previousColor.rgb, sourceColor.rgb)), frag_alpha);\n}\n}\n"
                          : "(previousColor.rgb, sourceColor.rgb)), sourceColor.a);\n}\n}\n";
    return text;
}

} // namespace Core
} // namespace Orvane
