/*
 * Recolours a layer by reading each pixel's luminance as a position on a ramp between two colours
 * and blending the result with the original by a factor. Loading turns each array of nine numbers
 * into one entry of mFrames; prepareForFrame picks the entry for the time into mCurrent, and
 * setUniforms hands mCurrent to the shader.
 */
#include "effects/TintEffect.h"

#include <algorithm>

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "foundation/Log.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

std::string tintFragment() {
    // Writes c.rgb alone, so the pixel keeps its alpha and the alphas of the two ramp colours have
    // no effect. Pure red has luminance 0.2125, so with a black-to-white ramp and factor 1 it
    // turns into grey 0.2125.
    return ColorCorrectionEffect::fragmentSource(
        "uniform vec4 black;\n"
        "uniform vec4 white;\n"
        "uniform float factor;\n",
        "    float luminance = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
        "    c.rgb = mix(c.rgb, mix(black.rgb, white.rgb, luminance), factor);\n");
}

} // namespace

TintEffect::TintEffect(RenderLayer* layer) : ColorCorrectionEffect(layer, tintFragment()) {}

TintEffect::TintEffect(const TintEffect& other)
    : ColorCorrectionEffect(other), mFrames(other.mFrames), mCurrent(other.mCurrent) {}

std::string TintEffect::matchName() const {
    return "ADBE Tint";
}

bool TintEffect::hasAnimation() const {
    return mFrames.size() > 1;
}

void TintEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    bool heldLogged = false;
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 9)) {
        // The amount mixes the input with the ramp: past 0 to 1 it would
        // push the colours beyond both.
        const double amount = frame[8];
        // NaN fails the comparison and becomes 0, like a negative amount; 1.5 becomes 1.
        const double held = amount >= 0.0 ? std::min(amount, 1.0) : 0.0;
        if (held != amount && !heldLogged) {
            JWLogWarn("ADBE Tint: \"data\" amount (the ninth number) %g held to %g: it runs from 0 to 1", amount,
                      held);
            heldLogged = true;
        }
        mFrames.emplace_back(EffectFrameData::colorAt(frame, 0), EffectFrameData::colorAt(frame, 4),
                             static_cast<float>(held));
    }
}

void TintEffect::prepareForFrame(const TimeUnit& time) {
    pickFrame(mFrames, time.frame(), mCurrent);
    RenderEffect::prepareForFrame(time);
}

void TintEffect::setUniforms(GLShader& shader) {
    shader.setUniform4f("black", mCurrent.black);
    shader.setUniform4f("white", mCurrent.white);
    shader.setUniform1f("factor", mCurrent.factor);
}

} // namespace Core
} // namespace Orvane
