/*
 * Feeds the position JSON to the shared track parser with the pair reader, starting from (0, 0).
 */
#include "text/animation/AnimatePosition.h"

namespace Orvane {
namespace Core {

AnimatePosition::AnimatePosition(const rapidjson::Value& value) : TrackAnimation(Position, Vec2(0.0f, 0.0f)) {
    parse(value);
}

void AnimatePosition::parse(const rapidjson::Value& value) {
    parseTrack(value, BakedEntry::pair);
}

} // namespace Core
} // namespace Orvane
