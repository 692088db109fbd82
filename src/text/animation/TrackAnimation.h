#pragma once

#include <rapidjson/document.h>

#include "foundation/BakedTrack.h"
#include "text/animation/BaseAnimation.h"

namespace Orvane {
namespace Core {

// A property made of a single baked track (rotation, opacity, anchor,
// position, scale, line spacing): the first entry is the value until a
// prepare call moves it, and only tracks of two or more entries move.
template <typename T>
class TrackAnimation : public BaseAnimation {
public:
    void prepareForFrame(long long frame) override {
        if (mAnimated && advanceTrack(mTrack, frame, mValue)) {
            mChanged = true;
        }
    }

    void prepareForFloatFrame(double frame) override {
        if (mAnimated && advanceTrackFloat(mTrack, frame, mValue)) {
            mChanged = true;
        }
    }

    // The current value; clears the changed flag.
    T readValue() {
        mChanged = false;
        return mValue;
    }

protected:
    TrackAnimation(AnimationType type, const T& initial) : BaseAnimation(type), mValue(initial) {}

    template <typename Reader>
    void parseTrack(const rapidjson::Value& value, Reader readEntry) {
        mTrack.parse(value, readEntry);
        if (!mTrack.empty()) {
            mValue = mTrack.front();
        }
        mAnimated = mTrack.size() >= 2;
    }

    BakedTrack<T> mTrack;
    T mValue;
};

} // namespace Core
} // namespace Orvane
