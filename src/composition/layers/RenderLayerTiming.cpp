// Layer timing: parent, local and source time, visibility, remapper.

#include <algorithm>
#include <cmath>

#include "composition/sources/AVSource.h"
#include "composition/layers/RenderAVLayer.h"
#include "composition/tree/RenderComp.h"
#include "composition/layers/RenderLayer.h"
#include "composition/animation/TimeRemapper.h"

namespace Orvane {
namespace Core {

namespace {

// Converted times are expressed at the parent composition's rate.
double rateOf(const RenderComp* comp, const TimeUnit& fallback) {
    return comp != nullptr ? comp->frameRate() : fallback.fps();
}

} // namespace

TimeUnit RenderLayer::layerStartTime() const {
    return mStartTime;
}

TimeUnit RenderLayer::layerInPoint() const {
    return mInPoint;
}

TimeUnit RenderLayer::layerOutPoint() const {
    // The out point is not stored: it follows the in point when that moves, and a negative
    // duration puts it before the in point.
    return TimeUnit(mInPoint.seconds() + mDuration.seconds(), mInPoint.fps());
}

TimeUnit RenderLayer::layerDuration() const {
    return mDuration;
}

void RenderLayer::setLayerStartTime(const TimeUnit& t) {
    mStartTime.setTime(t.seconds());
}

void RenderLayer::setLayerInPoint(const TimeUnit& t) {
    mInPoint.setTime(t.seconds());
}

void RenderLayer::setLayerDuration(const TimeUnit& t) {
    mDuration.setTime(t.seconds());
}

void RenderLayer::offsetLayerTime(const TimeUnit& d) {
    // Start and in point move together, so the trim between them stays: start 1 s and in 2 s,
    // offset by 0.5 s, become 1.5 s and 2.5 s.
    setLayerStartTime(mStartTime + d);
    setLayerInPoint(mInPoint + d);
}

TimeUnit RenderLayer::currentLocalTime() {
    if (mParentComp == nullptr) {
        return TimeUnit();
    }
    return parentTimeToLocalTime(mParentComp->currentLocalTime());
}

bool RenderLayer::visibleAtCurrentTime() {
    return showsAtCurrentTime();
}

bool RenderLayer::showsAtCurrentTime() const {
    return mParentComp != nullptr && visibleAt(mParentComp->currentLocalTime());
}

TimeUnit RenderLayer::parentTimeToLocalTime(const TimeUnit& t) const {
    // Just the sign of the stretch counts here; localTimeToSourceTime applies its size. With a
    // start of 2 s, parent time 5 s is local 3 s, or -3 s when the stretch is negative.
    const double sign = mStretch >= 0.0 ? 1.0 : -1.0;
    return TimeUnit((t.seconds() - mStartTime.seconds()) * sign, rateOf(mParentComp, t));
}

TimeUnit RenderLayer::localTimeToParentTime(const TimeUnit& t) const {
    // Undoes parentTimeToLocalTime with the same sign: with a start of 2 s and a negative stretch,
    // local -3 s gives 3 + 2 = 5 s again.
    const double sign = mStretch >= 0.0 ? 1.0 : -1.0;
    return TimeUnit(t.seconds() * sign + mStartTime.seconds(), rateOf(mParentComp, t));
}

TimeUnit RenderLayer::localTimeToSourceTime(const TimeUnit& t) const {
    const double rate = rateOf(mParentComp, t);
    // A remapper takes the place of the stretch, which is not read at all on this path.
    if (mTimeRemapper != nullptr) {
        return TimeUnit(mTimeRemapper->map2Seconds(t.seconds()), rate);
    }
    // A stretch of 0 never shows the layer; its source stays at time 0.
    if (mStretch == 0.0) {
        return TimeUnit(0.0, rate);
    }
    // The direction is already in the local time, hence the absolute value: at stretch 2 or -2,
    // local 3 s reads source 1.5 s.
    return TimeUnit(t.seconds() / std::fabs(mStretch), rate);
}

TimeUnit RenderLayer::parentTimeToSourceTime(const TimeUnit& t) const {
    return localTimeToSourceTime(parentTimeToLocalTime(t));
}

bool RenderLayer::visibleAt(const TimeUnit& t) const {
    if (std::fabs(static_cast<float>(mStretch)) <= 1e-6f) {
        return false;
    }
    const double a = mInPoint.seconds();
    const double b = a + mDuration.seconds();
    // A negative duration swaps the ends, so they are sorted first: in 5 s and duration -3 s cover
    // 2 s to 5 s.
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    return JwSecondsGEqualThan(t.seconds(), lo, true) && JwSecondsLessThan(t.seconds(), hi, true);
}

bool RenderLayer::usableAt(const TimeUnit& t) {
    if ((mLayerType & kLayerTypeAV) == 0) {
        return true;
    }
    // The type bit tested above is what makes this downcast valid.
    AVSource* source = static_cast<RenderAVLayer*>(this)->layerSource();
    if (source == nullptr) {
        return true;
    }
    const int type = source->sourceType();
    const int fileType = source->fileType();
    const bool bounded = (type == 1 && fileType != 0 && fileType != 2) || type == 3 || type == 5;
    if (!bounded) {
        return true;
    }
    const double a = mStartTime.seconds();
    // A time-inverse layer reaches back from its start: start 4 s with a 3 s source covers 1 s to
    // 4 s.
    const double b = a + source->sourceDuration().seconds() * (isTimeInverseLayer() ? -1.0 : 1.0);
    return JwSecondsGEqualThan(t.seconds(), std::min(a, b), true) &&
           JwSecondsLessThan(t.seconds(), std::max(a, b), true);
}

void RenderLayer::setTimeReMapper(const TimeRemapper* remapper) {
    // Copy first: `remapper` may be the layer's own.
    mTimeRemapper = remapper != nullptr ? std::make_unique<TimeRemapper>(*remapper) : nullptr;
}

} // namespace Core
} // namespace Orvane
