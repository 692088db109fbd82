/*
 * Loops a filter by wrapping the incoming seconds into the composition's duration: with 4 seconds,
 * time 9 shows as 1.
 */
#include "replace/FilterMainComp.h"

namespace Orvane {
namespace Core {

FilterMainComp::FilterMainComp(RenderComp* parent, std::string name) : RenderComp(parent, std::move(name)) {}

FilterMainComp::~FilterMainComp() = default;

bool FilterMainComp::setCurrentCompTime(const TimeUnit& t) {
    mCurrentTime = TimeUnit(JwSecondsMod(t.seconds(), duration(), true), frameRate());
    return true;
}

} // namespace Core
} // namespace Orvane
