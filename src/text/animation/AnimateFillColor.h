#pragma once

#include <rapidjson/document.h>

#include "text/animation/AnimateColor.h"

namespace Orvane {
namespace Core {

// Colour of the selected characters' fill ("text_fill").
class AnimateFillColor : public AnimateColor {
public:
    explicit AnimateFillColor(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
