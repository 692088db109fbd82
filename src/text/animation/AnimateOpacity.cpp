/*
 * Feeds the opacity JSON to the shared track parser with the percent reader, starting from 1.
 */
#include "text/animation/AnimateOpacity.h"

namespace Orvane {
namespace Core {

AnimateOpacity::AnimateOpacity(const rapidjson::Value& value) : TrackAnimation(Opacity, 1.0f) {
    parse(value);
}

void AnimateOpacity::parse(const rapidjson::Value& value) {
    parseTrack(value, BakedEntry::percent);
}

} // namespace Core
} // namespace Orvane
