#pragma once

#include <rapidjson/document.h>

#include "text/animation/TrackAnimation.h"

namespace Orvane {
namespace Core {

// Rotation of the selected characters in degrees ("rotate").
class AnimateRotation : public TrackAnimation<float> {
public:
    explicit AnimateRotation(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
