#pragma once

#include <rapidjson/document.h>

#include "text/animation/TrackAnimation.h"

namespace Orvane {
namespace Core {

// Opacity of the selected characters, 0 … 1 ("opacity", percent in the file).
class AnimateOpacity : public TrackAnimation<float> {
public:
    explicit AnimateOpacity(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
