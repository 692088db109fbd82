/*
 * Feeds the anchor JSON to the shared track parser with the pair reader, starting from (0, 0).
 */
#include "text/animation/AnimateAnchor.h"

namespace Orvane {
namespace Core {

AnimateAnchor::AnimateAnchor(const rapidjson::Value& value) : TrackAnimation(Anchor, Vec2(0.0f, 0.0f)) {
    parse(value);
}

void AnimateAnchor::parse(const rapidjson::Value& value) {
    parseTrack(value, BakedEntry::pair);
}

} // namespace Core
} // namespace Orvane
