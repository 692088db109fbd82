/*
 * Draws the layer as shaded toy bricks, all in one fragment shader. The brick size is read before
 * each frame in template pixels, converted to render pixels at draw time and turned into whole
 * numbers of columns and rows. The shader receives only those counts and the output size, and
 * derives each brick's place and shading from them.
 */
#include "effects/Lego.h"

#include <algorithm>
#include <cmath>

#include "composition/tree/RenderManager.h"
#include "effects/PatternEffectSupport.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

// In units of the brick's side: stud radius 0.3, rim 0.03 wide, shadow 0.2
// long; the shading f is an overlay in which grey 0.5 keeps the brick's
// colour.
const char* const Lego::kFragmentSource =
    "uniform vec2 gridRes;\n"
    "void main() {\n"
    "    vec2 s = place * gridRes;\n"
    "    vec2 n = floor(s);\n"
    "    vec4 base = texture2D(videoTexture, toTexture(n / gridRes));\n"
    "    vec2 q = s - n - vec2(0.5);\n"
    "    float r = length(q);\n"
    "    float pixels = viewPort.x / gridRes.x;\n"
    "    vec4 f = vec4(0.5, 0.5, 0.5, 1.0);\n"
    "    float light = smoothstep(-0.3, 0.3, q.y);\n"
    "    float rim = abs(r - 0.285) <= 0.015 ? 0.5 * clamp(pixels * (0.015 - abs(r - 0.285)), 0.0, 1.0) : 0.0;\n"
    "    f = mix(f, vec4(light, light, light, rim), rim);\n"
    "    if (abs(q.x) <= 0.3 - 1.0 / pixels && q.y <= 0.0) {\n"
    "        float y0 = -sin(acos(q.x / 0.3)) * 0.3;\n"
    "        float v = 0.5 * smoothstep(0.0, 0.2, (y0 - q.y) * 1.5 * exp(-q.x * q.x));\n"
    "        float w = q.y <= y0 ? 1.0 : clamp(1.0 - pixels * abs(r - 0.3), 0.0, 1.0);\n"
    "        f = mix(f, vec4(v, v, v, w), 0.5 * w);\n"
    "    }\n"
    "    if (0.5 - q.x <= 0.03) {\n"
    "        f = mix(f, vec4(0.3), 0.3);\n"
    "    }\n"
    "    if (0.5 + q.y <= 0.03) {\n"
    "        f = mix(f, vec4(0.3), 0.3);\n"
    "    }\n"
    "    gl_FragColor = vec4(base.rgb * 2.0 * f.rgb, base.a);\n"
    "}\n";

// No parameter is looked up here; mParam stays null until loadFromJson sets it.
Lego::Lego(RenderLayer* layer)
    : GeneralEffectBase(layer), mProgram(PatternEffectSupport::makeProgram(kFragmentSource)), mBrickSize(0),
      mParam(nullptr) {}

// The parameter is looked up on the new object, so the copy doesn't hold a pointer taken from the
// other effect.
Lego::Lego(const Lego& other)
    : GeneralEffectBase(other), mProgram(PatternEffectSupport::makeProgram(kFragmentSource)), mBrickSize(0),
      mParam(paramForIndex(1)) {}

Lego::~Lego() = default;

void Lego::loadFromJson(const rapidjson::Value& object, Config* config) {
    GeneralEffectBase::loadFromJson(object, config);
    mParam = paramForIndex(1);
}

void Lego::prepareForFrame(const TimeUnit& time) {
    // Without a parameter the size stays 0, which gridResolution later raises to 1. A size of 12.7
    // is cut to 12.
    if (mParam != nullptr) {
        float size = 0.0f;
        LoadParamValueForFrame(mParam, time.frame(), &size, false);
        // Held inside int before the cut toward zero.
        mBrickSize = std::isfinite(size) ? static_cast<int>(std::max(-1.0e9f, std::min(size, 1.0e9f))) : 0;
    }
    RenderEffect::prepareForFrame(time);
}

void Lego::gridResolution(int width, int height, int brick, int& columns, int& rows) {
    // A brick of 0 divides by zero, and one larger than the picture gives a
    // grid of 0 bricks that the shader divides by.
    brick = std::max(1, std::min(brick, std::min(width, height)));
    // Whole-number division drops the remainder, and the shader spreads the bricks over the full
    // output. At 1920 x 1080 a brick of 50 gives 38 columns and 21 rows, so each brick ends up
    // about 50.5 wide and 51.4 high.
    columns = width / brick;
    rows = height / brick;
}

void Lego::drawSelf(GLTexture input, const TimeUnit&) {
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
    int columns = 0;
    int rows = 0;
    // The conversion keeps bricks in proportion to the picture when rendering at another
    // resolution; without a manager the template size is used as it is.
    const int brick =
        manager() != nullptr ? manager()->getRenderSettings().convertByResolutionRatio(mBrickSize) : mBrickSize;
    gridResolution(width, height, brick, columns, rows);
    mProgram->setUniformTexture("videoTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    // The shader divides this width by the column count to get a brick's width in pixels, which it
    // uses to soften the edges of the stud and its shadow.
    mProgram->setUniform2f("viewPort", static_cast<float>(width), static_cast<float>(height));
    mProgram->setUniform2f("gridRes", static_cast<float>(columns), static_cast<float>(rows));
    drawEffectQuad(mProgram.get());
}

} // namespace Core
} // namespace Orvane
