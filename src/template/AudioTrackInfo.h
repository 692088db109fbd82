#pragma once

#include <string>

namespace Orvane {
namespace Public {

// An audio track a host adds to a template configuration. Times in seconds;
// the out point is mStart + mDuration, or 0 when mDuration is 0.
struct AudioTrackInfo {
    std::string mId;
    std::string mPath;
    float mStart;
    float mDuration;
    float mClipStart;
    float mClipEnd;
    bool mLoop;
    float mVolume;
    float mFadeIn;
    float mFadeOut;
};

} // namespace Public
} // namespace Orvane
