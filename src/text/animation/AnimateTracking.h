#pragma once

#include <cstdint>

#include <rapidjson/document.h>

#include "foundation/BakedTrack.h"
#include "foundation/Vec2.h"
#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

// Extra space around the selected characters ("text_track"): an amount
// spread before and after each character by a tracking type.
class AnimateTracking : public BaseAnimation {
public:
    enum TrackingType : int32_t {
        BothSides = 1, // half before, half after
        Before = 2,
        After = 3,
    };

    explicit AnimateTracking(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
    void prepareForFrame(long long frame) override;
    void prepareForFloatFrame(double frame) override;
    // (space before, space after); clears the changed flag.
    Vec2 readValue();

private:
    // Other types keep the previous value.
    void updateValue();

    BakedTrack<float> mAmountTrack;
    // Kinds are never blended between frames.
    BakedTrack<int32_t> mTypeTrack;
    float mAmount;
    int32_t mTrackingType;
    Vec2 mValue;
};

} // namespace Core
} // namespace Orvane
