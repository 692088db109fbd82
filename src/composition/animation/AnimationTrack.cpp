/*
 * Stores the target and name; the timing stays 0 until a subclass sets it.
 */
#include "composition/animation/AnimationTrack.h"

namespace Orvane {
namespace Core {

AnimationTrack::AnimationTrack(const std::string& name, void* target) : mTarget(target), mName(name) {}

} // namespace Core
} // namespace Orvane
