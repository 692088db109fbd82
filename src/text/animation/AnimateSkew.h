#pragma once

#include <rapidjson/document.h>

#include "foundation/BakedTrack.h"
#include "foundation/Vec2.h"
#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

// Skew of the selected characters: the angle from the animator's "skew"
// track and the axis from its sibling "skew_axis" track, in degrees.
class AnimateSkew : public BaseAnimation {
public:
    // axis is null when the animator has no "skew_axis".
    AnimateSkew(const rapidjson::Value& skew, const rapidjson::Value* axis);

    void parse(const rapidjson::Value& skew, const rapidjson::Value* axis);
    void prepareForFrame(long long frame) override;
    void prepareForFloatFrame(double frame) override;
    // (skew angle, skew axis); clears the changed flag.
    Vec2 readValue();

private:
    BakedTrack<float> mSkewTrack;
    BakedTrack<float> mAxisTrack;
    Vec2 mValue;
};

} // namespace Core
} // namespace Orvane
