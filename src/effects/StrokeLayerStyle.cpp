/*
 * Draws an outline along a layer's alpha edge by comparing each pixel's alpha with readings on a
 * circle around it. loadFromJson turns the data into one entry per frame, prepareForFrame picks
 * the entry into mCurrent and makes sure the vertex buffer and shader exist, and drawSelf sends
 * the values as uniforms and draws the quad. The blend mode is written into the shader text, so a
 * change of mode means a new shader, while colour, width and position do not. Drawing before a
 * prepare does nothing.
 */
#include "effects/StrokeLayerStyle.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <rapidjson/document.h>

#include "composition/effects/RenderEffect.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/tree/RenderManager.h"
#include "effects/EffectFrameData.h"
#include "effects/EffectVertexShaders.h"
#include "effects/LayerStyleQuad.h"
#include "gpu/Driver.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// These names must match the uniforms set in drawSelf and the fragments below, which are joined
// into one program text.
const char* const kStrokeDeclarations = "varying vec2 textureCoords;\n"
                                        "uniform sampler2D layerResultTexture;\n"
                                        "uniform sampler2D layerPreviousTexture;\n"
                                        "uniform sampler2D previousTexture;\n"
                                        "uniform vec4 color;\n"
                                        "uniform float hasPrevious;\n"
                                        "uniform float WIDTH;\n"
                                        "uniform vec2 iResolution;\n"
                                        "uniform int strokePosition;\n"
                                        "uniform float flip;\n";

// The directions are 11.25 degrees apart; each one adds a texture reading per pixel.
const int kDirections = 32;

// The 32 circle readings, unrolled with their directions written in: the
// sines and cosines are the same for every pixel, so none is computed per
// pixel. Sample points beyond the image are clamped onto its border.
std::string circleSamples() {
    // Dividing by iResolution turns the width in pixels into texture units for each axis, so the
    // circle stays round on a non-square image.
    std::string s = "    vec2 radius = vec2(w) / iResolution;\n"
                    "    float s;\n";
    const float step = 6.2831852f / static_cast<float>(kDirections);
    for (int k = 0; k < kDirections; ++k) {
        const float angle = step * static_cast<float>(k);
        // The longest text comes to about 165 characters. snprintf would cut off anything beyond
        // the buffer and leave broken shader source, so enlarge the buffer when adding to the
        // format.
        char line[192];
        std::snprintf(
            line, sizeof(line),
            "    s = texture2D(layerResultTexture, clamp(textureCoords + radius * vec2(%.8f, %.8f), 0.0, "
            "1.0)).a;\n"
            "    minA = min(minA, s);\n"
            "    maxA = max(maxA, s);\n",
            static_cast<double>(std::cos(angle)), static_cast<double>(std::sin(angle)));
        s += line;
    }
    return s;
}

// minA and maxA start from the pixel's own alpha and are then widened by the circle readings. A
// centred stroke uses half the width because it reaches to both sides of the edge: WIDTH 10
// samples at 5.
const char* const kStrokeStart = "    vec4 o = texture2D(layerResultTexture, textureCoords);\n"
                                 "    vec4 p = texture2D(previousTexture, textureCoords);\n"
                                 "    float minA = o.a;\n"
                                 "    float maxA = o.a;\n"
                                 "    float w = strokePosition == 3 ? WIDTH * 0.5 : WIDTH;\n";

// Position 3 paints where the readings include both some coverage and some lack of it. Position 1
// puts the layer over the colour: o.a = 0.5 with an opaque colour gives fa = 1 and an even mix.
// Position 2 stays within the layer by scaling the colour's alpha with o.a. Where S.a is 0 the
// incoming picture is kept. For flip = 1 the background's y is unchanged, and for -1 it becomes 1
// - y. The text stops inside an open branch that buildShader completes.
const char* const kStrokeCases =
    "    vec4 S = vec4(0.0);\n"
    "    if (strokePosition == 3) {\n"
    "        if (maxA > 0.0 && minA < 0.99) {\n"
    "            S = color;\n"
    "        }\n"
    "    } else if (strokePosition == 1) {\n"
    "        if (maxA > 0.0) {\n"
    "            float fa = o.a + (1.0 - o.a) * color.a;\n"
    "            S = vec4((1.0 - o.a / fa) * color.rgb + (o.a / fa) * o.rgb, fa);\n"
    "        }\n"
    "    } else if (strokePosition == 2) {\n"
    "        if (o.a > 0.0 && minA < 0.99) {\n"
    "            S = vec4(color.rgb, o.a * color.a);\n"
    "        }\n"
    "    }\n"
    "    if (S.a == 0.0) {\n"
    "        gl_FragColor = p;\n"
    "    } else if (hasPrevious > 0.0) {\n"
    "        vec4 q = texture2D(layerPreviousTexture,\n"
    "                           vec2(textureCoords.x, textureCoords.y * sign(flip) + step(flip, 0.0)));\n";

// Out-of-range numbers stay out of range (no stroke) without overflowing.
int positionOf(double value) {
    // The range is tested before the cast: 3.9 gives 3, while 0.5, 4 and NaN give 0, which matches
    // none of the shader's cases.
    return value >= 1.0 && value < 4.0 ? static_cast<int>(value) : 0;
}

} // namespace

StrokeLayerStyle::StrokeLayerStyle(RenderAVLayer* layer)
    : RenderLayerStyle(layer, kStrokeIndex), mShader(nullptr) {}

// The frames and current values are copied but the GL objects are not; the null shader makes the
// copy build its own in its first prepareForFrame.
StrokeLayerStyle::StrokeLayerStyle(const StrokeLayerStyle& other)
    : RenderLayerStyle(other), mShader(nullptr), mFrames(other.mFrames), mCurrent(other.mCurrent) {}

StrokeLayerStyle::~StrokeLayerStyle() {
    LayerStyleQuad::release(mShader, mVertexBuffer);
}

std::string StrokeLayerStyle::matchName() const {
    return "frameFX/enabled";
}

bool StrokeLayerStyle::hasAnimation() const {
    // A single entry holds for the whole duration, so it does not count as animation.
    return mFrames.size() > 1;
}

// Each frame is an array of seven numbers: the blend mode at 0, the colour from 1 on, the width at
// 5 and the position at 6. Without data the frame list is left as it is.
void StrokeLayerStyle::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    const std::vector<EffectFrameData::Frame> frames = EffectFrameData::readArrays(*data, config, 7);
    EffectFrameData::warnUnknownBlendModes(frames, 0, *this);
    bool told = false;
    for (const EffectFrameData::Frame& frame : frames) {
        mFrames.emplace_back(EffectFrameData::blendModeAt(frame, 0), EffectFrameData::colorAt(frame, 1),
                             static_cast<float>(frame[5]), positionOf(frame[6]));
        // An entry with an unusable position is still stored, so the list keeps its one-to-one
        // match with frame numbers. `told` limits the warning to one per load, however many frames
        // are affected.
        if (mFrames.back().position == 0 && !told) {
            told = true;
            const auto* layer = dynamic_cast<const RenderLayer*>(parent());
            JWLogWarn("%s of layer %s: position %g is none of 1 (outside), 2 (inside) or 3 (centre); no stroke "
                      "is drawn",
                      matchName().c_str(), layer != nullptr ? layer->layerID().c_str() : "", frame[6]);
        }
    }
}

void StrokeLayerStyle::prepareForFrame(const TimeUnit& time) {
    RenderLayerStyle::prepareForFrame(time);
    // Taken before mCurrent is overwritten, since the comparison below needs the mode the existing
    // shader was built for.
    const BlendMode previousMode = mCurrent.mode;
    if (!mFrames.empty()) {
        mCurrent = mFrames[RenderEffect::frameListIndex(time.frame(), mFrames.size())];
        auto* layer = dynamic_cast<RenderAVLayer*>(mParent);
        RenderManager* manager = layer != nullptr ? layer->manager() : nullptr;
        if (manager != nullptr) {
            // Scales the copy in mCurrent, not the entry in mFrames; otherwise preparing the same
            // frame again would scale its width a second time.
            mCurrent.width = manager->getRenderSettings().convertByResolutionRatio(mCurrent.width);
        }
    }
    LayerStyleQuad::makeBuffer(mVertexBuffer);
    // The null test covers the first prepare, when the mode may equal the initial one and the
    // comparison alone would build nothing.
    if (mShader == nullptr || mCurrent.mode != previousMode) {
        buildShader();
    }
}

void StrokeLayerStyle::buildShader() {
    // Joins the pieces in the order GLSL needs: declarations and blend function first, then the
    // readings, then the cases that use minA and maxA. The blend result is weighted by the
    // background's alpha, so where q.a is 0 the plain stroke colour remains.
    const std::string fragment =
        std::string(kStrokeDeclarations) + BlendModes::GetBlendDefineStr(mCurrent.mode) + "void main() {\n" +
        kStrokeStart + circleSamples() + kStrokeCases +
        "        gl_FragColor = vec4((1.0 - q.a) * S.rgb + q.a * " + BlendModes::GetBlendName(mCurrent.mode) +
        "(q.rgb, S.rgb), S.a);\n"
        "    } else {\n"
        "        gl_FragColor = S;\n"
        "    }\n"
        "}\n";
    mShader = std::make_unique<GLShader>(kPassThroughVertexSource, fragment);
    mShader->addAttributeBinding("position", 0);
    mShader->addAttributeBinding("inCoords", 1);
}

void StrokeLayerStyle::drawSelf(GLTexture input, const TimeUnit&) {
    if (mLayerTexture.id == 0 || mShader == nullptr || !mVertexBuffer) {
        return;
    }
    auto* layer = dynamic_cast<RenderAVLayer*>(mParent);
    RenderComp* comp = layer != nullptr ? layer->parentComp() : nullptr;
    OpenGLSuite* gl = Driver::GL();
    // The shader already combines the stroke with the incoming picture and writes the final pixel,
    // so fixed blending would apply the alpha twice.
    gl->glDisable(GL_BLEND);
    mShader->useProgram();
    mShader->setUniformTexture("layerResultTexture", GL_TEXTURE_2D, static_cast<int>(mLayerTexture.id), 0);
    // The texture id doubles as the flag: 0 means no background, and the shader then writes the
    // stroke unblended.
    mShader->setUniform1f("hasPrevious", static_cast<float>(mBackgroundTexture.id));
    mShader->setUniform1f("flip", mBackgroundTexture.flipped ? -1.0f : 1.0f);
    mShader->setUniformTexture("layerPreviousTexture", GL_TEXTURE_2D, static_cast<int>(mBackgroundTexture.id),
                               1);
    mShader->setUniformTexture("previousTexture", GL_TEXTURE_2D, static_cast<int>(input.id), 2);
    if (comp != nullptr) {
        mShader->setUniform2f("iResolution", static_cast<float>(comp->width(true)),
                              static_cast<float>(comp->height(true)));
    }
    mShader->setUniform4f("color", mCurrent.color);
    mShader->setUniform1f("WIDTH", mCurrent.width);
    mShader->setUniform1i("strokePosition", mCurrent.position);
    LayerStyleQuad::draw(*mShader, mVertexBuffer.get());
    // Leaves unit 0 active, because three units were in use and later code may bind textures
    // without choosing a unit.
    gl->glActiveTexture(GL_TEXTURE0);
}

// Gives up the GL objects but keeps mFrames, so a later prepareForFrame can set the style up again
// without loading.
void StrokeLayerStyle::unprepare() {
    LayerStyleQuad::release(mShader, mVertexBuffer);
    RenderLayerStyle::unprepare();
}

} // namespace Core
} // namespace Orvane
