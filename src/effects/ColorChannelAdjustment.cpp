/*
 * Supplies the shader text, the data reading and the uniforms of a colour effect whose program and
 * quad drawing live in ColorCorrectionEffect. Loading splits each row of four numbers into a list
 * of channels and a list of saturations. prepareForFrame picks the current value from both lists,
 * and the base's drawSelf hands them to the program through setUniforms, so a frame has to be
 * prepared before it is drawn.
 */
#include "effects/ColorChannelAdjustment.h"

#include <rapidjson/document.h>

#include "effects/ColorShaderChunks.h"
#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

const float kDefaultSaturation = 1.0f;

std::string channelFragment() {
    // The push runs first, so the saturation mixes from the grey of the pushed colour. A red of
    // 0.5 becomes 0.75 with channel.r at 0.5 and 0.25 with it at -0.5; 0 leaves it as it is.
    return ColorCorrectionEffect::fragmentSource(std::string("uniform vec3 channel;\n"
                                                             "uniform float saturation;\n") +
                                                     ColorShaderChunks::kChannelPush +
                                                     ColorShaderChunks::kSaturation,
                                                 "    c.r = pushChannel(c.r, channel.r);\n"
                                                 "    c.g = pushChannel(c.g, channel.g);\n"
                                                 "    c.b = pushChannel(c.b, channel.b);\n"
                                                 "    c.rgb = applySaturation(c.rgb, saturation);\n");
}

} // namespace

ColorChannelAdjustment::ColorChannelAdjustment(RenderLayer* layer)
    : ColorCorrectionEffect(layer, channelFragment()), mSaturation(kDefaultSaturation) {}

ColorChannelAdjustment::ColorChannelAdjustment(const ColorChannelAdjustment& other)
    : ColorCorrectionEffect(other), mChannels(other.mChannels), mSaturations(other.mSaturations),
      mSaturation(kDefaultSaturation) {}

std::string ColorChannelAdjustment::matchName() const {
    return "JW_Color_Channel_Adjustment";
}

bool ColorChannelAdjustment::hasAnimation() const {
    return mChannels.size() > 1 || mSaturations.size() > 1;
}

void ColorChannelAdjustment::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 4)) {
        // Both lists grow by one entry per row, so the same frame number picks values that belong
        // together.
        mChannels.emplace_back(static_cast<float>(frame[0]), static_cast<float>(frame[1]),
                               static_cast<float>(frame[2]));
        mSaturations.push_back(static_cast<float>(frame[3]));
    }
}

void ColorChannelAdjustment::prepareForFrame(const TimeUnit& time) {
    pickFrame(mChannels, time.frame(), mChannel);
    pickFrame(mSaturations, time.frame(), mSaturation);
    RenderEffect::prepareForFrame(time);
}

void ColorChannelAdjustment::setUniforms(GLShader& shader) {
    shader.setUniform3f("channel", mChannel);
    shader.setUniform1f("saturation", mSaturation);
}

} // namespace Core
} // namespace Orvane
