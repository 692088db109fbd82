/*
 * Feeds the line spacing JSON to the shared track parser with the pair reader, starting from (0,
 * 0).
 */
#include "text/animation/AnimateLineSpace.h"

namespace Orvane {
namespace Core {

AnimateLineSpace::AnimateLineSpace(const rapidjson::Value& value) : TrackAnimation(LineSpacing, Vec2(0.0f, 0.0f)) {
    parse(value);
}

void AnimateLineSpace::parse(const rapidjson::Value& value) {
    parseTrack(value, BakedEntry::pair);
}

} // namespace Core
} // namespace Orvane
