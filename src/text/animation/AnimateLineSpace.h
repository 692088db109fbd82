#pragma once

#include <rapidjson/document.h>

#include "text/animation/TrackAnimation.h"

namespace Orvane {
namespace Core {

// Extra line spacing for the selected characters ("line_spacing").
class AnimateLineSpace : public TrackAnimation<Vec2> {
public:
    explicit AnimateLineSpace(const rapidjson::Value& value);

    void parse(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
