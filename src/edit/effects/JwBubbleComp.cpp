#include "edit/effects/JwBubbleComp.h"

namespace QZEdit {

using Orvane::Core::TimeUnit;

JwBubbleComp::JwBubbleComp(Orvane::Core::RenderComp* parent, const std::string& name) : RenderComp(parent, name) {}

bool JwBubbleComp::setCurrentCompTime(const TimeUnit& time) {
    const double length = duration();
    // A template without length cannot loop; it is shown at the time given.
    if (!(length > 0.0)) {
        return RenderComp::setCurrentCompTime(time);
    }
    const double seconds = Orvane::Core::JwSecondsMod(time.seconds(), length, true);
    return RenderComp::setCurrentCompTime(TimeUnit(seconds, frameRate()));
}

} // namespace QZEdit
