/*
 * Adds a hue turn and a saturation change to the colour-correction shader its base class builds.
 * Loading fills two parallel lists with the values of each frame; preparing a frame picks that
 * frame's entries into two current values, and setUniforms hands those to the shader. Preparing
 * must therefore come before drawing, since the uniforms see only the current values.
 */
#include "effects/HueAndSaturationEffect.h"

#include <cmath>

#include <rapidjson/document.h>

#include "effects/ColorShaderChunks.h"
#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultHue = 1.0f;
const float kDefaultSaturation = 1.0f;
const float kRadiansPerDegree = 0.017453292f;

// The first argument holds the uniforms and helper functions, the second the statements that
// change c. Hue is turned first, so the saturation works on the turned colour.
std::string hueFragment() {
    return ColorCorrectionEffect::fragmentSource(std::string("uniform float hueAdjust;\n"
                                                             "uniform float saturation;\n") +
                                                     ColorShaderChunks::kHueRotation +
                                                     ColorShaderChunks::kSaturation,
                                                 "    c.rgb = rotateHueYIQ(c.rgb, hueAdjust);\n"
                                                 "    c.rgb = applySaturation(c.rgb, saturation);\n");
}

} // namespace

HueAndSaturationEffect::HueAndSaturationEffect(RenderLayer* layer)
    : ColorCorrectionEffect(layer, hueFragment()), mHue(kDefaultHue), mSaturation(kDefaultSaturation) {}

HueAndSaturationEffect::HueAndSaturationEffect(const HueAndSaturationEffect& other)
    : ColorCorrectionEffect(other), mHues(other.mHues), mSaturations(other.mSaturations), mHue(kDefaultHue),
      mSaturation(kDefaultSaturation) {}

std::string HueAndSaturationEffect::matchName() const {
    return "JW_Hue_And_Saturation";
}

// One entry is a constant; only a second entry in either list makes the effect animated.
bool HueAndSaturationEffect::hasAnimation() const {
    return mHues.size() > 1 || mSaturations.size() > 1;
}

void HueAndSaturationEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    // Both lists grow together, so an index means the same frame in each.
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 2)) {
        mHues.push_back(static_cast<float>(frame[0]));
        mSaturations.push_back(static_cast<float>(frame[1]));
    }
}

void HueAndSaturationEffect::prepareForFrame(const TimeUnit& time) {
    pickFrame(mHues, time.frame(), mHue);
    pickFrame(mSaturations, time.frame(), mSaturation);
    RenderEffect::prepareForFrame(time);
}

// Whole turns are dropped before the change to radians: 450 degrees becomes 90, about 1.571.
void HueAndSaturationEffect::setUniforms(GLShader& shader) {
    // The remainder keeps the hue's sign, so -90 turns the other way.
    shader.setUniform1f("hueAdjust", std::fmod(mHue, 360.0f) * kRadiansPerDegree);
    shader.setUniform1f("saturation", mSaturation);
}

} // namespace Core
} // namespace Orvane
