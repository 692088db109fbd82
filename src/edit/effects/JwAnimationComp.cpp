/*
 * Whatever time comes in is dropped; the base composition gets the one setCurrentRealTime stored
 * last.
 */
#include "edit/effects/JwAnimationComp.h"

namespace QZEdit {

JwAnimationComp::JwAnimationComp(Orvane::Core::RenderComp* parent, const std::string& name)
    : RenderComp(parent, name) {}

bool JwAnimationComp::setCurrentCompTime(const Orvane::Core::TimeUnit&) {
    return RenderComp::setCurrentCompTime(mRealTime);
}

} // namespace QZEdit
