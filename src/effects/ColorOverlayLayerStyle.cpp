/*
 * Tints a layer's image with one colour per frame through a shader generated for a blend mode.
 * Loading turns each row of five numbers into a mode and a colour; prepareForFrame picks the
 * current pair and makes the quad and the shader. drawSelf needs both GL objects and draws nothing
 * without them, so it must follow a prepared frame, also after unprepare has released them.
 */
#include "effects/ColorOverlayLayerStyle.h"

#include <rapidjson/document.h>

#include "composition/effects/RenderEffect.h"
#include "effects/EffectFrameData.h"
#include "effects/LayerStyleQuad.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// With flip at 1 the y coordinate stays; at -1 it becomes 1 - y, so 0.25 reads from 0.75.
const char* const kColorOverlayVertexSource =
    "attribute vec2 position;\n"
    "attribute vec2 inCoords;\n"
    "uniform lowp float flip;\n"
    "varying vec2 textureCoords;\n"
    "void main() {\n"
    "    gl_Position = vec4(position, 0.0, 1.0);\n"
    "    textureCoords = vec2(inCoords.x, inCoords.y * sign(flip) + step(flip, 0.0));\n"
    "}\n";

} // namespace

ColorOverlayLayerStyle::ColorOverlayLayerStyle(RenderAVLayer* layer)
    : RenderLayerStyle(layer, kColorOverlayIndex), mShader(nullptr) {}

ColorOverlayLayerStyle::ColorOverlayLayerStyle(const ColorOverlayLayerStyle& other)
    : RenderLayerStyle(other), mShader(nullptr), mFrames(other.mFrames), mCurrent(other.mCurrent) {}

ColorOverlayLayerStyle::~ColorOverlayLayerStyle() {
    LayerStyleQuad::release(mShader, mVertexBuffer);
}

std::string ColorOverlayLayerStyle::matchName() const {
    return "solidFill/enabled";
}

bool ColorOverlayLayerStyle::hasAnimation() const {
    return mFrames.size() > 1;
}

void ColorOverlayLayerStyle::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    const std::vector<EffectFrameData::Frame> frames = EffectFrameData::readArrays(*data, config, 5);
    EffectFrameData::warnUnknownBlendModes(frames, 0, *this);
    for (const EffectFrameData::Frame& frame : frames) {
        Data values;
        values.mode = EffectFrameData::blendModeAt(frame, 0);
        values.color = EffectFrameData::colorAt(frame, 1);
        mFrames.push_back(values);
    }
}

void ColorOverlayLayerStyle::prepareForFrame(const TimeUnit& time) {
    // Without frames the values of mCurrent stay as they are. The pick comes before buildShader
    // because that writes mCurrent.mode into the shader text.
    if (!mFrames.empty()) {
        mCurrent = mFrames[RenderEffect::frameListIndex(time.frame(), mFrames.size())];
    }
    LayerStyleQuad::makeBuffer(mVertexBuffer);
    if (mShader == nullptr) {
        buildShader();
    }
}

void ColorOverlayLayerStyle::buildShader() {
    // Where the layer is partly transparent, the plain colour replaces part of the blend result.
    // With p.a and color.a both 0.5, fa is 0.75, blended is half colour and half blend result, and
    // two thirds of it go over one third of p.rgb. The early return for p.a of 0 also keeps fa
    // from being 0 in the division when color.a is 0 too.
    const std::string fragment =
        "varying vec2 textureCoords;\n"
        "uniform sampler2D previousTexture;\n"
        "uniform vec4 color;\n" +
        BlendModes::GetBlendDefineStr(mCurrent.mode) +
        "void main() {\n"
        "    vec4 p = texture2D(previousTexture, textureCoords);\n"
        "    if (p.a == 0.0) {\n"
        "        gl_FragColor = p;\n"
        "        return;\n"
        "    }\n"
        "    float fa = color.a + (1.0 - color.a) * p.a;\n"
        "    vec3 blended = (1.0 - p.a) * color.rgb + p.a * " +
        BlendModes::GetBlendName(mCurrent.mode) +
        "(p.rgb, color.rgb);\n"
        "    gl_FragColor = vec4((1.0 - color.a / fa) * p.rgb + (color.a / fa) * blended, p.a);\n"
        "}\n";
    mShader = std::make_unique<GLShader>(kColorOverlayVertexSource, fragment);
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("inCoords", 1);
}

void ColorOverlayLayerStyle::drawSelf(GLTexture input, const TimeUnit&) {
    if (mShader == nullptr || !mVertexBuffer) {
        return;
    }
    OpenGLSuite* gl = Driver::GL();
    // The shader has already mixed in the layer's own colour and outputs the final pixel, so GL
    // blending would combine it a second time.
    gl->glDisable(GL_BLEND);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    mShader->useProgram();
    mShader->setUniform1f("flip", input.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("previousTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 0);
    mShader->setUniform4f("color", mCurrent.color);
    LayerStyleQuad::draw(*mShader, mVertexBuffer.get());
}

void ColorOverlayLayerStyle::unprepare() {
    RenderLayerStyle::unprepare();
    LayerStyleQuad::release(mShader, mVertexBuffer);
}

} // namespace Core
} // namespace Orvane
