/*
 * Turns the skew and axis tracks of the JSON into one pair and steps that pair to the frame being
 * drawn. Parsing settles the starting pair and whether frames matter at all. The prepare calls
 * then raise the changed flag only when the new pair differs from the held one, and reading lowers
 * it.
 */
#include "text/animation/AnimateSkew.h"

namespace Orvane {
namespace Core {

AnimateSkew::AnimateSkew(const rapidjson::Value& skew, const rapidjson::Value* axis)
    : BaseAnimation(Skew) {
    // Both tracks hold a single 0 until the JSON says otherwise.
    mSkewTrack.append(0.0f);
    mAxisTrack.append(0.0f);
    parse(skew, axis);
}

void AnimateSkew::parse(const rapidjson::Value& skew, const rapidjson::Value* axis) {
    mSkewTrack.parse(skew, BakedEntry::number);
    if (axis != nullptr) {
        mAxisTrack.parse(*axis, BakedEntry::number);
    }
    mAnimated = mSkewTrack.size() >= 2 || mAxisTrack.size() >= 2;
    if (mSkewTrack.empty()) {
        return;
    }
    mValue = Vec2(mSkewTrack.front(), mAxisTrack.empty() ? 0.0f : mAxisTrack.front());
}

void AnimateSkew::prepareForFrame(long long frame) {
    if (!mAnimated) {
        return;
    }
    // Work on a copy, so the old pair is still there to compare with and a component its track
    // does not write keeps its value.
    Vec2 value = mValue;
    mSkewTrack.valueAt(frame, value.x);
    mAxisTrack.valueAt(frame, value.y);
    if (!sameBakedValue(value, mValue)) {
        mValue = value;
        mChanged = true;
    }
}

void AnimateSkew::prepareForFloatFrame(double frame) {
    if (!mAnimated) {
        return;
    }
    Vec2 value = mValue;
    mSkewTrack.valueAtFloat(frame, value.x);
    mAxisTrack.valueAtFloat(frame, value.y);
    if (!sameBakedValue(value, mValue)) {
        mValue = value;
        mChanged = true;
    }
}

Vec2 AnimateSkew::readValue() {
    mChanged = false;
    return mValue;
}

} // namespace Core
} // namespace Orvane
