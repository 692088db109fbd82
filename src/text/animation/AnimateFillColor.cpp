/*
 * Tags the shared colour animation as FillColor, then parses its JSON.
 */
#include "text/animation/AnimateFillColor.h"

namespace Orvane {
namespace Core {

AnimateFillColor::AnimateFillColor(const rapidjson::Value& value) : AnimateColor(FillColor) {
    parse(value);
}

} // namespace Core
} // namespace Orvane
