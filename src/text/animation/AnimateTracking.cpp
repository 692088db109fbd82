/*
 * Reads an amount track and a type track from JSON, steps both to the frame being drawn and turns
 * them into space before and after a character. The amount and type are the state that moves; the
 * pair handed out is derived from them, so updateValue must run after either changes.
 */
#include "text/animation/AnimateTracking.h"

#include <cstring>

namespace Orvane {
namespace Core {

namespace {

// Only whole numbers written without a fraction or decimal point count.
bool readAmount(const rapidjson::Value& v, const float*, float& out) {
    // Signed comes first; the unsigned branch is reached only by values of 2^63 and above. A JSON
    // 5 is taken, while 5.0 is stored as a double and refused.
    if (v.IsInt64()) {
        out = static_cast<float>(v.GetInt64());
    } else if (v.IsUint64()) {
        out = static_cast<float>(v.GetUint64());
    } else {
        return false;
    }
    return true;
}

} // namespace

AnimateTracking::AnimateTracking(const rapidjson::Value& value)
    : BaseAnimation(Tracking), mAmount(0.0f), mTrackingType(BothSides) {
    parse(value);
}

void AnimateTracking::parse(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return;
    }
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        if (std::strcmp(it->name.GetString(), "track_type") == 0) {
            mTypeTrack.parse(it->value, BakedEntry::integer);
        } else if (std::strcmp(it->name.GetString(), "amount") == 0) {
            mAmountTrack.parse(it->value, readAmount);
        }
    }
    mAnimated = mAmountTrack.size() >= 2 || mTypeTrack.size() >= 2;
    if (mAmountTrack.empty()) {
        return;
    }
    mAmount = mAmountTrack.front();
    if (!mTypeTrack.empty()) {
        mTrackingType = mTypeTrack.front();
    }
    // Needed here because the prepare calls return early for tracks of a single entry and would
    // never derive the pair.
    updateValue();
}

void AnimateTracking::prepareForFrame(long long frame) {
    if (!mAnimated) {
        return;
    }
    // The single | is deliberate: || would skip the type track in a frame where the amount moved.
    if (advanceTrack(mAmountTrack, frame, mAmount) | advanceTrack(mTypeTrack, frame, mTrackingType)) {
        mChanged = true;
    }
    if (mChanged) {
        updateValue();
    }
}

void AnimateTracking::prepareForFloatFrame(double frame) {
    if (!mAnimated) {
        return;
    }
    if (advanceTrackFloat(mAmountTrack, frame, mAmount) |
        advanceTrackFloat(mTypeTrack, frame, mTrackingType, false)) {
        mChanged = true;
    }
    if (mChanged) {
        updateValue();
    }
}

Vec2 AnimateTracking::readValue() {
    mChanged = false;
    return mValue;
}

void AnimateTracking::updateValue() {
    switch (mTrackingType) {
    case BothSides:
        // An amount of 10 gives (5, 5) here, (10, 0) for Before and (0, 10) for After.
        mValue = Vec2(mAmount * 0.5f, mAmount * 0.5f);
        break;
    case Before:
        mValue = Vec2(mAmount, 0.0f);
        break;
    case After:
        mValue = Vec2(0.0f, mAmount);
        break;
    default:
        break;
    }
}

} // namespace Core
} // namespace Orvane
