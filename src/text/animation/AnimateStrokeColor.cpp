/*
 * Builds the stroke colour property by handing its JSON to the inherited parse.
 */
#include "text/animation/AnimateStrokeColor.h"

namespace Orvane {
namespace Core {

AnimateStrokeColor::AnimateStrokeColor(const rapidjson::Value& value) : AnimateColor(StrokeColor) {
    parse(value);
}

} // namespace Core
} // namespace Orvane
