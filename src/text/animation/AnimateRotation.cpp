/*
 * Feeds the rotation JSON to the shared track parser with the plain number reader, starting from
 * 0.
 */
#include "text/animation/AnimateRotation.h"

namespace Orvane {
namespace Core {

AnimateRotation::AnimateRotation(const rapidjson::Value& value) : TrackAnimation(Rotation, 0.0f) {
    parse(value);
}

void AnimateRotation::parse(const rapidjson::Value& value) {
    parseTrack(value, BakedEntry::number);
}

} // namespace Core
} // namespace Orvane
