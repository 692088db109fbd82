#pragma once

#include <rapidjson/document.h>

#include "text/animation/TrackAnimation.h"

namespace Orvane {
namespace Core {

// Scale factors of the selected characters, 1 leaving them unchanged
// ("scale", percent in the file). Starts at (1, 1) so that a track without
// entries scales nothing.
class AnimateScale : public TrackAnimation<Vec2> {
public:
    explicit AnimateScale(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
