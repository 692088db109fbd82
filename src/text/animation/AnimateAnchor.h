#pragma once

#include <rapidjson/document.h>

#include "text/animation/TrackAnimation.h"

namespace Orvane {
namespace Core {

// Offset of the selected characters' anchor points ("anchor").
class AnimateAnchor : public TrackAnimation<Vec2> {
public:
    explicit AnimateAnchor(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
