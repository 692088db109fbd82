/*
 * Takes a background colour back out of soft edges in a single colour correction pass. Loading
 * collects one colour per frame, preparing a frame picks the one in effect, and the base class's
 * drawing receives it through setUniforms as the `color` uniform of the fragment built here.
 */
#include "effects/RemoveColorMatteEffect.h"

#include <rapidjson/document.h>

#include "effects/EffectFrameData.h"
#include "gpu/GLShader.h"

namespace Orvane {
namespace Core {

namespace {

// Transparent pixels pass as they are; the result is not clamped and the
// background's own alpha plays no part.
std::string matteFragment() {
    // Solves c = a * x + (1 - a) * background for x. With alpha 0.5, background 1.0 and a stored
    // 0.75, the result is (0.75 - 0.5) / 0.5 = 0.5. The alpha test also keeps the division from
    // meeting zero.
    return ColorCorrectionEffect::fragmentSource("uniform vec4 color;\n",
                                                 "    if (c.a > 0.0) {\n"
                                                 "        c.rgb = (c.rgb - (1.0 - c.a) * color.rgb) / c.a;\n"
                                                 "    }\n");
}

} // namespace

RemoveColorMatteEffect::RemoveColorMatteEffect(RenderLayer* layer)
    : ColorCorrectionEffect(layer, matteFragment()), mBackground(0.0f, 0.0f, 0.0f, 1.0f) {}

RemoveColorMatteEffect::RemoveColorMatteEffect(const RemoveColorMatteEffect& other)
    : ColorCorrectionEffect(other), mColors(other.mColors), mBackground(other.mBackground) {}

std::string RemoveColorMatteEffect::matchName() const {
    return "ADBE Remove Color Matting";
}

bool RemoveColorMatteEffect::hasAnimation() const {
    // A single colour holds for every frame, so only two or more count as animation.
    return mColors.size() > 1;
}

void RemoveColorMatteEffect::loadFromJson(const rapidjson::Value& object, Config* config) {
    const rapidjson::Value* data = EffectFrameData::dataOf(object);
    if (data == nullptr) {
        return;
    }
    for (const EffectFrameData::Frame& frame : EffectFrameData::readArrays(*data, config, 4)) {
        mColors.push_back(EffectFrameData::colorAt(frame, 0));
    }
}

void RemoveColorMatteEffect::prepareForFrame(const TimeUnit& time) {
    pickFrame(mColors, time.frame(), mBackground);
    RenderEffect::prepareForFrame(time);
}

void RemoveColorMatteEffect::setUniforms(GLShader& shader) {
    shader.setUniform4f("color", mBackground);
}

} // namespace Core
} // namespace Orvane
