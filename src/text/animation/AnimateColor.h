#pragma once

#include <cstdint>

#include <rapidjson/document.h>

#include "foundation/BakedTrack.h"
#include "foundation/Color.h"
#include "foundation/Vec3.h"
#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

// What the fill and stroke colour properties share: a blend toward a target
// colour and opacity, then hue, saturation and brightness shifts in an HSV
// space of whole degrees and percents.
class AnimateColor : public BaseAnimation {
public:
    void parse(const rapidjson::Value& value);
    void prepareForFrame(long long frame) override;
    void prepareForFloatFrame(double frame) override;
    // The character's colour base moved toward this property by weight w;
    // clears the changed flag.
    Color readValue(const Color& base, float weight);

    // Channels 0 … 1 in; (hue 0 … 360, saturation 0 … 100, value 0 … 100) out.
    static Vec3 RGB2HSV(float r, float g, float b);
    // Whole hue 0 … 359, saturation and value 0 … 100 in; channels 0 … 1 out.
    static Vec3 HSVtoRGB(int h, int s, int v);
    // 0xRRGGBB as an opaque colour; any top byte is ignored.
    static Color unpack(uint32_t packed);

protected:
    explicit AnimateColor(AnimationType type);

private:
    BakedTrack<uint32_t> mColorTrack;
    BakedTrack<float> mOpacityTrack;
    BakedTrack<float> mHueTrack;
    BakedTrack<float> mSaturationTrack;
    BakedTrack<float> mBrightnessTrack;
    uint32_t mTargetColor;
    float mTargetOpacity;
    Vec3 mHsb;
};

} // namespace Core
} // namespace Orvane
