#pragma once

#include <rapidjson/document.h>

#include "text/animation/AnimateColor.h"

namespace Orvane {
namespace Core {

// Colour of the selected characters' stroke ("text_stroke").
class AnimateStrokeColor : public AnimateColor {
public:
    explicit AnimateStrokeColor(const rapidjson::Value& value);
};

} // namespace Core
} // namespace Orvane
