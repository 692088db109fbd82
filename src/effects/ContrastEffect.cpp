/*
 * Provides the shader text, the data and the uniforms for a linear change of colour, drawn by
 * ColorCorrectionEffect. Each row loaded adds one contrast and one brightness, and prepareForFrame
 * picks the current pair that setUniforms later sends.
 */
#include "effects/ContrastEffect.h"

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultContrast = 1.0f;
const float kDefaultBrightness = 100.0f;

std::string contrastFragment() {
    // Mid grey is the fixed point of the contrast step, and brightness is added afterwards, so
    // contrast does not scale it. With contrast 2 and a brightness uniform of 0.1, 0.6 becomes 0.7
    // and then 0.8.
    return ColorCorrectionEffect::fragmentSource("uniform float contrast;\n"
                                                 "uniform float brightness;\n",
                                                 "    c.rgb = (c.rgb - 0.5) * contrast + 0.5;\n"
                                                 "    c.rgb = c.rgb + brightness;\n");
}

} // namespace

ContrastEffect::ContrastEffect(RenderLayer* layer)
    : ColorCorrectionEffect(layer, contrastFragment()), mContrast(kDefaultContrast),
      mBrightness(kDefaultBrightness) {}

ContrastEffect::ContrastEffect(const ContrastEffect& other)
    : ColorCorrectionEffect(other), mContrasts(other.mContrasts), mBrightnesses(other.mBrightnesses),
      mContrast(kDefaultContrast), mBrightness(kDefaultBrightness) {}

std::string ContrastEffect::matchName() const {
    return "JW_Contrast";
}

bool ContrastEffect::hasAnimation() const {
    return mContrasts.size() > 1 || mBrightnesses.size() > 1;
}

void ContrastEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 2)) {
        mContrasts.push_back(static_cast<float>(frame[0]));
        mBrightnesses.push_back(static_cast<float>(frame[1]));
    }
}

void ContrastEffect::prepareForFrame(const TimeUnit& time) {
    // An empty list leaves its value at the one set by the constructor.
    pickFrame(mContrasts, time.frame(), mContrast);
    pickFrame(mBrightnesses, time.frame(), mBrightness);
    RenderEffect::prepareForFrame(time);
}

void ContrastEffect::setUniforms(GLShader& shader) {
    shader.setUniform1f("contrast", mContrast);
    // The shader adds brightness on the 0 to 1 colour scale, so 10 percent is sent as 0.1.
    shader.setUniform1f("brightness", mBrightness / 100.0f);
}

} // namespace Core
} // namespace Orvane
