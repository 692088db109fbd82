/*
 * Recolours each pixel by where its luminance falls on a three-colour ramp, inside the shader
 * frame that ColorCorrectionEffect wraps around the snippet below. Loading turns each row of 13
 * numbers into one entry of mFrames, prepareForFrame picks the entry for the time into mCurrent,
 * and setUniforms hands mCurrent to the shader. Until a frame is picked, the default factor of 1
 * gives the input colours back.
 */
#include "effects/TritoneEffect.h"

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Luminance 0.5 takes the upper half of the ramp, that is the middle colour.
std::string tritoneFragment() {
    // Both halves of the ramp are computed for each pixel and step keeps one. Luminance 0.25 gives
    // lower halfway from black to middle, while upper extrapolates to -0.5 and is dropped.
    return ColorCorrectionEffect::fragmentSource(
        "uniform vec4 black;\n"
        "uniform vec4 middleColor;\n"
        "uniform vec4 white;\n"
        "uniform float factor;\n",
        "    float luminance = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
        "    vec3 lower = mix(black.rgb, middleColor.rgb, luminance / 0.5);\n"
        "    vec3 upper = mix(middleColor.rgb, white.rgb, (luminance - 0.5) / 0.5);\n"
        "    vec3 ramp = mix(lower, upper, step(0.5, luminance));\n"
        "    c.rgb = mix(ramp, c.rgb, factor);\n");
}

} // namespace

TritoneEffect::TritoneEffect(RenderLayer* layer) : ColorCorrectionEffect(layer, tritoneFragment()) {}

TritoneEffect::TritoneEffect(const TritoneEffect& other)
    : ColorCorrectionEffect(other), mFrames(other.mFrames), mCurrent(other.mCurrent) {}

std::string TritoneEffect::matchName() const {
    return "ADBE Tritone";
}

bool TritoneEffect::hasAnimation() const {
    return mFrames.size() > 1;
}

void TritoneEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 13)) {
        // The factor is stored unscaled, so 0.25 keeps a quarter of the input; it is not a
        // percentage.
        mFrames.emplace_back(EffectFrameData::colorAt(frame, 0), EffectFrameData::colorAt(frame, 4),
                             EffectFrameData::colorAt(frame, 8), static_cast<float>(frame[12]));
    }
}

void TritoneEffect::prepareForFrame(const TimeUnit& time) {
    pickFrame(mFrames, time.frame(), mCurrent);
    RenderEffect::prepareForFrame(time);
}

void TritoneEffect::setUniforms(GLShader& shader) {
    shader.setUniform4f("black", mCurrent.dark);
    shader.setUniform4f("middleColor", mCurrent.middle);
    shader.setUniform4f("white", mCurrent.light);
    shader.setUniform1f("factor", mCurrent.factor);
}

} // namespace Core
} // namespace Orvane
