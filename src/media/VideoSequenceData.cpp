/*
 * Checks a clip sequence, completing its size and rate from the first clip's file where needed,
 * and adds up the clips' lengths.
 */
#include "media/VideoSequenceData.h"

#include "foundation/FileManager.h"
#include "media/VideoSourceProvider.h"

namespace Orvane {
namespace Core {

bool VideoSequenceData::isVideoValid() {
    if (mVideos.empty()) {
        return false;
    }
    if (mWidth >= 1 && mHeight >= 1 && mFps > 0.0) {
        return true;
    }
    const std::string& first = mVideos.front().mPath;
    if (!FileManager::exist(first)) {
        return false;
    }
    VideoSourceMetadata metadata;
    {
        // The block closes the probe as soon as its metadata has been copied.
        VideoSourceProvider probe(first, nullptr);
        metadata = probe.getMetadata();
    }
    if (!metadata.mHasVideo) {
        return false;
    }
    // Values already given are kept: a width of 640 without a height stays 640 and only the height
    // is filled in.
    if (mWidth < 1) {
        mWidth = metadata.mWidth;
    }
    if (mHeight < 1) {
        mHeight = metadata.mHeight;
    }
    if (mFps <= 0.0) {
        mFps = metadata.getFrameRate();
    }
    mRotate = static_cast<int32_t>(metadata.mRotation);
    return true;
}

double VideoSequenceData::duration() const {
    double total = 0.0;
    for (const VideoData& clip : mVideos) {
        total += clip.mDuration;
    }
    return total;
}

} // namespace Core
} // namespace Orvane
