#include "effects/TintEffect.h"

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

std::string tintFragment() {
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
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 9)) {
        mFrames.emplace_back(EffectFrameData::colorAt(frame, 0), EffectFrameData::colorAt(frame, 4),
                             static_cast<float>(frame[8]));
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
