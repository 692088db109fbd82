#include "media/VideoSourceMetadata.h"

namespace Orvane {
namespace Core {

// A derivation whose divisor is 0 leaves the value 0 rather than making a
// NaN or an infinity that later frame arithmetic would trip over.

double VideoSourceMetadata::getDurationInSeconds() {
    if (mDuration == 0.0 && mFrameRate != 0.0) {
        mDuration = static_cast<double>(mFrameCount) / mFrameRate;
    }
    return mDuration;
}

double VideoSourceMetadata::getFrameRate() {
    if (mFrameRate == 0.0 && mDuration != 0.0) {
        mFrameRate = static_cast<double>(mFrameCount) / mDuration;
    }
    return mFrameRate;
}

long long VideoSourceMetadata::getFrameCount() {
    if (mFrameCount == 0) {
        mFrameCount = JwSeconds2Frames(mDuration, mFrameRate, false);
    }
    return mFrameCount;
}

} // namespace Core
} // namespace Orvane
