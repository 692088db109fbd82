/*
 * Feeds the scale JSON to the shared track parser with the percent pair reader, starting from (1,
 * 1).
 */
#include "text/animation/AnimateScale.h"

namespace Orvane {
namespace Core {

AnimateScale::AnimateScale(const rapidjson::Value& value) : TrackAnimation(Scale, Vec2(1.0f, 1.0f)) {
    parse(value);
}

void AnimateScale::parse(const rapidjson::Value& value) {
    parseTrack(value, BakedEntry::percentPair);
}

} // namespace Core
} // namespace Orvane
