#include "effects/GammaEffect.h"

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultGamma = 1.0f;

std::string gammaFragment() {
    return ColorCorrectionEffect::fragmentSource("uniform float gamma;\n",
                                                 "    c.rgb = pow(c.rgb, vec3(gamma));\n");
}

} // namespace

GammaEffect::GammaEffect(RenderLayer* layer)
    : ColorCorrectionEffect(layer, gammaFragment()), mGamma(kDefaultGamma) {}

GammaEffect::GammaEffect(const GammaEffect& other)
    : ColorCorrectionEffect(other), mGammas(other.mGammas), mGamma(kDefaultGamma) {}

std::string GammaEffect::matchName() const {
    return "JW_Gamma";
}

bool GammaEffect::hasAnimation() const {
    return mGammas.size() > 1;
}

void GammaEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    if (const rapidjson::Value* data = EffectFrameData::dataOf(object)) {
        mGammas = EffectFrameData::readNumbers(*data, config);
    }
}

void GammaEffect::prepareForFrame(const TimeUnit& time) {
    pickFrame(mGammas, time.frame(), mGamma);
    RenderEffect::prepareForFrame(time);
}

void GammaEffect::setUniforms(GLShader& shader) {
    shader.setUniform1f("gamma", mGamma);
}

} // namespace Core
} // namespace Orvane
