/*
 * Redraws the input as a rotated grid of dots whose radii follow the brightness or one colour
 * channel of the picture at each cell centre. Loading looks up nine parameters, prepareForFrame
 * reads their values for the frame into fields, and drawSelf turns those fields into uniforms. The
 * shader therefore sees whatever the last prepareForFrame left. Its source uses videoTexture,
 * place and toTexture without declaring them, so makeProgram has to supply them.
 */
#include "effects/HalfTone.h"

#include <algorithm>
#include <cmath>

#include "effects/PatternEffectSupport.h"
#include "effects/WarpEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

// The grid is turned by `rotation`; a dot may reach into the four cells
// around its own, so each pixel takes the smallest coverage of five dots.
const char* const HalfTone::kFragmentSource =
    "uniform float size;\n"
    "uniform float bgAlpha;\n"
    "uniform float affectType;\n"
    "uniform float affectRange;\n"
    "uniform float invertAffect;\n"
    "uniform vec2 origin;\n"
    "uniform vec4 foreground;\n"
    "uniform vec4 background;\n"
    "uniform float rotation;\n"
    "float weight(vec4 c) {\n"
    "    vec4 v = vec4(dot(c.rgb, vec3(0.2125, 0.7154, 0.0721)), c.rgb) * c.a;\n"
    "    float w = affectType < 0.5 ? v.x : affectType < 1.5 ? v.y : affectType < 2.5 ? v.z : v.w;\n"
    "    w = invertAffect > 0.5 ? w : 1.0 - w;\n"
    "    if (w < affectRange || w == 1.0) {\n"
    "        w = 0.0;\n"
    "    }\n"
    "    return w * (1.0 - affectRange);\n"
    "}\n"
    "float coverage(vec2 p, vec2 cell, vec2 turn) {\n"
    "    vec2 k = vec2(cell.x * turn.x - cell.y * turn.y, cell.x * turn.y + cell.y * turn.x);\n"
    "    float d = weight(texture2D(videoTexture, toTexture((k + origin) / viewPort))) * 0.6 * size;\n"
    "    return d < 0.5 ? 1.0 : smoothstep(d - 0.5, d + 0.5, length(k - p));\n"
    "}\n"
    "void main() {\n"
    "    vec2 p = place * viewPort - origin;\n"
    "    vec2 turn = vec2(cos(rotation), sin(rotation));\n"
    "    vec2 g = vec2(p.x * turn.x + p.y * turn.y, -p.x * turn.y + p.y * turn.x);\n"
    "    vec2 cell = g - mod(g, size) + size * 0.5;\n"
    "    float a = coverage(p, cell, turn);\n"
    "    a = min(a, coverage(p, cell - vec2(size, 0.0), turn));\n"
    "    a = min(a, coverage(p, cell + vec2(size, 0.0), turn));\n"
    "    a = min(a, coverage(p, cell - vec2(0.0, size), turn));\n"
    "    a = min(a, coverage(p, cell + vec2(0.0, size), turn));\n"
    "    vec3 colour = mix(foreground.rgb, mix(foreground.rgb, background.rgb, a), bgAlpha);\n"
    "    gl_FragColor = vec4(colour, mix(1.0 - a, 1.0, bgAlpha));\n"
    "}\n";

HalfTone::HalfTone(RenderLayer* layer)
    : GeneralEffectBase(layer), mProgram(PatternEffectSupport::makeProgram(kFragmentSource)),
      mDotSpacing(0.0f), mAngle(0.0f), mTransparentBackground(false), mChannel(0), mRange(0.0f),
      mInvert(false), mParams() {}

// The slots start null rather than copied, since the other effect's pointers lead to parameters it
// owns. The program is built anew, and the frame values start at their defaults until
// prepareForFrame.
HalfTone::HalfTone(const HalfTone& other)
    : GeneralEffectBase(other), mProgram(PatternEffectSupport::makeProgram(kFragmentSource)),
      mDotSpacing(0.0f), mAngle(0.0f), mTransparentBackground(false), mChannel(0), mRange(0.0f),
      mInvert(false), mParams() {
    loadParams();
}

HalfTone::~HalfTone() = default;

// Slot i holds the parameter with index i + 1. The pointers are borrowed from the base class's
// list, so this must run again whenever that list is filled.
void HalfTone::loadParams() {
    for (int i = 0; i < 9; ++i) {
        mParams[i] = paramForIndex(i + 1);
    }
}

void HalfTone::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    loadParams();
}

// A null slot leaves its field as it was, so a missing parameter keeps its constructed default.
void HalfTone::prepareForFrame(const TimeUnit& time) {
    const long long f = time.frame();
    LoadParamValueForFrame(mParams[0], f, &mDotSpacing, false);
    LoadParamValueForFrame(mParams[1], f, &mAngle, false);
    LoadParamValueForFrame(mParams[2], f, &mOrigin);
    LoadParamValueForFrame(mParams[3], f, &mDotColor);
    LoadParamValueForFrame(mParams[4], f, &mBackgroundColor);
    LoadParamValueForFrame(mParams[5], f, &mTransparentBackground);
    if (mParams[6] != nullptr) {
        // Menu values 1 to 4; anything else is held to the nearest choice.
        float channel = 0.0f;
        LoadParamValueForFrame(mParams[6], f, &channel, false);
        const float choice = std::trunc(channel - 1.0f);
        // Menu value 3 becomes 2, the green channel; 9 becomes 8 and is held to 3, blue. A value
        // that is not finite picks 0, luminance, and never reaches the integer cast.
        mChannel = std::isfinite(choice) ? static_cast<int>(std::max(0.0f, std::min(choice, 3.0f))) : 0;
    }
    LoadParamValueForFrame(mParams[7], f, &mRange, true);
    LoadParamValueForFrame(mParams[8], f, &mInvert);
    RenderEffect::prepareForFrame(time);
}

void HalfTone::drawSelf(GLTexture input, const TimeUnit&) {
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
    // The spacing is the grid's cell size: below a pixel the grid is
    // undefined.
    float spacing = WarpEffectSupport::scaled(*this, mDotSpacing);
    // NaN fails every comparison, so it needs the separate finite test.
    if (!std::isfinite(spacing) || spacing < 1.0f) {
        spacing = 1.0f;
    }
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    mProgram->setUniform1f("size", spacing);
    // At 0 the shader outputs the dot colour with alpha 1 - a, clear between dots; at 1 it blends
    // dot and background colours and is opaque.
    mProgram->setUniform1f("bgAlpha", mTransparentBackground ? 0.0f : 1.0f);
    mProgram->setUniform1f("affectType", static_cast<float>(mChannel));
    // A range of 30 percent is stored as 0.3 and sent as 0.7: weights under 0.7 give no dot, and
    // the others are multiplied by 0.3.
    mProgram->setUniform1f("affectRange", 1.0f - mRange);
    // Without inversion dark areas get the larger dots: an opaque luminance of 0.2 weighs 0.8, and
    // 0.2 when inverted.
    mProgram->setUniform1f("invertAffect", mInvert ? 1.0f : 0.0f);
    mProgram->setUniform2f("origin", WarpEffectSupport::scaled(*this, mOrigin));
    mProgram->setUniform4f("foreground", mDotColor);
    mProgram->setUniform4f("background", mBackgroundColor);
    // Degrees to radians: 90 becomes about 1.5708.
    mProgram->setUniform1f("rotation", mAngle * 0.017453292f);
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
