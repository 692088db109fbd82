#pragma once

#include <vector>

#include "effects/ColorCorrectionEffect.h"
#include "foundation/Vec3.h"

namespace Orvane {
namespace Core {

// Pushes each colour channel towards 1 (positive) or 0 (negative), then
// changes the saturation; per frame from the template or set by its owner.
class ColorChannelAdjustment : public ColorCorrectionEffect {
public:
    explicit ColorChannelAdjustment(RenderLayer* layer);
    // The lists; the current values are the defaults until the next frame,
    // whatever the setters of `other` had set.
    ColorChannelAdjustment(const ColorChannelAdjustment& other);

    void prepareForFrame(const TimeUnit& time) override;
    // "data": [red, green, blue, saturation], or a data file of such arrays.
    void loadFromJson(const rapidjson::Value& object, Config* config) override;
    bool hasAnimation() const override;
    std::string matchName() const override;

    // Current values; a non-empty list overwrites them at the next frame.
    void setSaturation(float saturation) { mSaturation = saturation; }
    void setChannel(const Vec3& channel) { mChannel = channel; }
    float saturation() const { return mSaturation; }
    const Vec3& channel() const { return mChannel; }

protected:
    void setUniforms(GLShader& shader) override;

private:
    std::vector<Vec3> mChannels;
    std::vector<float> mSaturations;
    Vec3 mChannel;
    float mSaturation;
};

} // namespace Core
} // namespace Orvane
