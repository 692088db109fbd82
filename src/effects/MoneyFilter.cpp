/*
 * Draws the input as families of wavy lines whose presence depends on the brightness of the pixel
 * beneath. Parameter pointers are looked up after loading or copying, prepareForFrame reads them
 * into plain members for the frame, and drawSelf passes those members to the shader as uniforms.
 * In the shader the families are laid down in turn, each over the result of the one before, so the
 * order of the calls to lines matters. The final alpha is multiplied by the input's, which keeps
 * the drawing within the layer's own shape.
 */
#include "effects/MoneyFilter.h"

#include <cmath>

#include "effects/PatternEffectSupport.h"
#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

// Families: (cos, sin) of the angle, brightness level, paper share, line
// thickness; the lines are 6 pixels apart and brightness has 6 steps.
const char* const MoneyFilter::kFragmentSource =
    "uniform float threshold;\n"
    "uniform vec2 origin;\n"
    "uniform float bgAlpha;\n"
    "uniform float layerAlpha;\n"
    "uniform float waveWidth;\n"
    "uniform float waveHeight;\n"
    "uniform vec4 bgColor;\n"
    "vec3 rgb2hsv(vec3 c) {\n"
    "    vec4 k = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);\n"
    "    vec4 p = c.g < c.b ? vec4(c.bg, k.wz) : vec4(c.gb, k.xy);\n"
    "    vec4 q = c.r < p.x ? vec4(p.xyw, c.r) : vec4(c.r, p.yzx);\n"
    "    float d = q.x - min(q.w, q.y);\n"
    "    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1.0e-10)), d / (q.x + 1.0e-10), q.x);\n"
    "}\n"
    "vec3 hsv2rgb(vec3 c) {\n"
    "    vec4 k = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);\n"
    "    vec3 p = abs(fract(c.xxx + k.xyz) * 6.0 - k.www);\n"
    "    return c.z * (k.xxx + c.y * (clamp(p - k.xxx, 0.0, 1.0) - k.xxx));\n"
    "}\n"
    "vec4 lines(vec4 o, vec2 p, vec2 turn, float level, float share, float thickness, float luma, vec4 s,\n"
    "           vec4 b) {\n"
    "    if (luma > 1.0 - mix(1.01, level, threshold)) {\n"
    "        return o;\n"
    "    }\n"
    "    vec2 q = vec2(p.x * turn.x - p.y * turn.y, p.x * turn.y + p.y * turn.x);\n"
    "    float h = thickness * 0.5;\n"
    "    float e = q.y - sin(q.x / waveWidth) * waveHeight;\n"
    "    e = mod(e, 6.0) - 2.0 * h;\n"
    "    float wave = smoothstep(h - 0.5, h + 0.5, abs(e));\n"
    "    return mix(mix(s, b, share), o, wave);\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = place * viewPort - origin;\n"
    "    vec4 c = texture2D(videoTexture, uv);\n"
    "    vec4 s = mix(bgColor, vec4(c.rgb, 1.0), layerAlpha);\n"
    "    vec3 hsv = rgb2hsv(c.rgb);\n"
    "    hsv.yz = (1.0 / 6.0) * floor(hsv.yz / (1.0 / 6.0));\n"
    "    float luma = dot(hsv2rgb(hsv), vec3(0.2125, 0.7154, 0.0721));\n"
    "    vec4 b = mix(vec4(s.rgb, 0.0), vec4(1.0), bgAlpha);\n"
    "    vec4 o = b;\n"
    "    o = lines(o, p, vec2(0.70710678, -0.70710678), 0.0, 0.9, 0.5, luma, s, b);\n"
    "    o = lines(o, p, vec2(1.0, 0.0), 0.3, 0.3, 1.0, luma, s, b);\n"
    "    o = lines(o, p, vec2(1.0, 0.0), 0.5, 0.3, 1.8, luma, s, b);\n"
    "    o = lines(o, p, vec2(0.0, 1.0), 0.6, 0.2, 3.0, luma, s, b);\n"
    "    o = lines(o, p, vec2(0.0, 1.0), 0.7, 0.0, 4.0, luma, s, b);\n"
    "    o = lines(o, p, vec2(1.0, 0.0), 0.8, 0.0, 5.0, luma, s, b);\n"
    "    gl_FragColor = vec4(o.rgb, o.a * c.a);\n"
    "}\n";

MoneyFilter::MoneyFilter(RenderLayer* layer)
    : GeneralEffectBase(layer), mProgram(PatternEffectSupport::makeProgram(kFragmentSource)),
      mWaveWidth(0.0f), mWaveHeight(0.0f), mThreshold(0.0f), mPictureColoredLines(false),
      mTransparentPaper(false), mParams() {}

MoneyFilter::MoneyFilter(const MoneyFilter& other)
    : GeneralEffectBase(other), mProgram(PatternEffectSupport::makeProgram(kFragmentSource)),
      mWaveWidth(0.0f), mWaveHeight(0.0f), mThreshold(0.0f), mPictureColoredLines(false),
      mTransparentPaper(false), mParams() {
    // The pointers are looked up again through this object's own base instead of being taken from
    // the other effect, whose lifetime is separate.
    loadParams();
}

// Defined where GLShader is complete, as the unique_ptr member requires.
MoneyFilter::~MoneyFilter() = default;

// Parameter indices start at 1 and the array at 0, so mParams[0] holds parameter 1 and mParams[6]
// parameter 7.
void MoneyFilter::loadParams() {
    for (int i = 0; i < 7; ++i) {
        mParams[i] = paramForIndex(i + 1);
    }
}

void MoneyFilter::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    // Must follow the base's load, since the lookup goes through the parameters that the base
    // holds.
    loadParams();
}

void MoneyFilter::prepareForFrame(const TimeUnit& time) {
    const long long f = time.frame();
    LoadParamValueForFrame(mParams[0], f, &mWaveWidth, false);
    LoadParamValueForFrame(mParams[1], f, &mWaveHeight, false);
    LoadParamValueForFrame(mParams[2], f, &mThreshold, true);
    LoadParamValueForFrame(mParams[3], f, &mPaperColor);
    LoadParamValueForFrame(mParams[4], f, &mPictureColoredLines);
    // Slot 6 is the transparency flag and slot 5 the origin; the two are read out of numeric
    // order, so match by slot and not by position in this list.
    LoadParamValueForFrame(mParams[6], f, &mTransparentPaper);
    LoadParamValueForFrame(mParams[5], f, &mOrigin);
    RenderEffect::prepareForFrame(time);
}

void MoneyFilter::drawSelf(GLTexture input, const TimeUnit&) {
    if (input.id == 0) {
        return;
    }
    makeEffectQuadBuffer(mVertexBuffer);
    if (!beginEffectQuad(mProgram.get(), mVertexBuffer.get(), input)) {
        return;
    }
    int width = 0;
    int height = 0;
    outputSize(width, height);
    // Wave width and height are scaled to the output, while line spacing and thickness in the
    // shader stay fixed in pixels.
    float waveWidth = WarpEffectSupport::scaled(*this, mWaveWidth);
    float waveHeight = WarpEffectSupport::scaled(*this, mWaveHeight);
    // The line coordinate is divided by the wave width: without one the
    // lines are drawn straight.
    if (waveWidth == 0.0f || !std::isfinite(waveWidth)) {
        // Height 0 is what straightens the lines; width 1 only keeps the shader's division
        // defined. The check comes after scaling because the scaled value is the divisor.
        waveWidth = 1.0f;
        waveHeight = 0.0f;
    }
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    // A family is skipped where brightness exceeds 1 - mix(1.01, level, threshold). At threshold 0
    // that limit is -0.01, so no family draws at all. At threshold 1 the family of level 0.3 draws
    // up to brightness 0.7 and that of level 0.8 only up to 0.2.
    mProgram->setUniform1f("threshold", mThreshold);
    // The line pattern lives in render pixels (spacing and thickness are
    // not scaled), and so does its origin.
    mProgram->setUniform2f("origin", mOrigin);
    // At 1 the ground between the lines is opaque white; at 0 it has alpha 0 and keeps the line
    // colour's RGB, so the soft line edges fade without a white fringe.
    mProgram->setUniform1f("bgAlpha", mTransparentPaper ? 0.0f : 1.0f);
    // At 1 the lines take the input pixel's colour, at 0 they take bgColor.
    mProgram->setUniform1f("layerAlpha", mPictureColoredLines ? 1.0f : 0.0f);
    mProgram->setUniform1f("waveWidth", waveWidth);
    mProgram->setUniform1f("waveHeight", waveHeight);
    // In the shader this colour feeds the line colour s, and it has no effect when layerAlpha is
    // 1.
    mProgram->setUniform4f("bgColor", mPaperColor);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
