#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"

namespace Orvane {
namespace Core {

// Turns the hue by an angle in degrees (in the YIQ plane), then changes the
// saturation; both may change per frame.
class HueAndSaturationEffect : public ColorCorrectionEffect {
public:
    explicit HueAndSaturationEffect(RenderLayer* layer);
    // The lists; the current values are the defaults until the next frame.
    HueAndSaturationEffect(const HueAndSaturationEffect& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": [hue, saturation], or a data file of such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    float hue() const { return mHue; }
    float saturation() const { return mSaturation; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    std::vector<float> mHues;
    std::vector<float> mSaturations;
    // Degrees; the default of 1 turns the hue of an effect without data by
    // one degree.
    float mHue;
    float mSaturation;
};

} // namespace Core
} // namespace Orvane
