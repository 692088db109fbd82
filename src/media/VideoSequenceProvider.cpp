/*
 * Plays a list of clip files as one video by turning a sequence time into a clip and an offset
 * within it. The constructor runs init(), which settles the size and rate and lays the clips out
 * by start time. readFrame() and readNextFrame() both go through read(), which keeps at most one
 * clip open and tells the delegate about each change. The texture and pixel methods then serve the
 * frame held by that clip's provider, so they need a read first.
 */
#include "media/VideoSequenceProvider.h"

#include <iterator>
#include <utility>

#include "foundation/FileManager.h"
#include "media/MediaTexture.h"
#include "media/VideoSourceProvider.h"

namespace Orvane {
namespace Core {

VideoSequenceProvider::VideoSequenceProvider(VideoSequenceData data, void* glContext, VideoSequenceDelegate* delegate)
    : mGLContext(glContext), mSequenceData(std::move(data)), mDelegate(delegate) {
    mValid = init();
}

VideoSequenceProvider::~VideoSequenceProvider() {
    // The open clip is closed before the delegate hears that no file is used.
    mCurrentProvider.reset();
    if (mDelegate != nullptr) {
        mDelegate->unusedAll();
    }
}

bool VideoSequenceProvider::init() {
    if (mSequenceData.mVideos.empty()) {
        return false;
    }
    // One missing value is enough to take all of them from the first clip, including those that
    // were given.
    if (mSequenceData.mWidth < 1 || mSequenceData.mHeight < 1 || mSequenceData.mFps <= 0.0) {
        const std::string& first = mSequenceData.mVideos.front().mPath;
        if (FileManager::exist(first)) {
            VideoSourceProvider probe(first, mGLContext);
            mMetadata = probe.getMetadata();
        }
        if (!mMetadata.mHasVideo) {
            return false;
        }
    } else {
        mMetadata.mWidth = mSequenceData.mWidth;
        mMetadata.mHeight = mSequenceData.mHeight;
        mMetadata.mFrameRate = mSequenceData.mFps;
        mMetadata.mRotation = static_cast<double>(mSequenceData.mRotate);
        mMetadata.mHasVideo = true;
    }
    mMetadata.mDuration = 0.0;
    for (const VideoSequenceData::VideoData& clip : mSequenceData.mVideos) {
        // A clip that plays for no time would share its start with the next
        // clip and hide it: it takes no place on the timeline.
        if (!(clip.mDuration > 0.0)) {
            // The negated comparison also skips NaN, which would spoil the starts of all later
            // clips.
            continue;
        }
        // Durations of 2, 0 and 3 give starts at 0 and 2 and a total of 5.
        mClipStarts.emplace(mMetadata.mDuration, clip.mPath);
        mMetadata.mDuration += clip.mDuration;
    }
    return true;
}

void VideoSequenceProvider::closeCurrent() {
    mCurrentProvider.reset();
}

bool VideoSequenceProvider::read(RenderManager* manager, double seconds) {
    if (mClipStarts.empty()) {
        mLastTime = seconds;
        mHasRead = true;
        return true;
    }
    // Finds the first clip starting after the time, so the one before it is playing. With starts 0
    // and 2, a time of 1.5 is 1.5 into the first clip and 2.0 is the very start of the second.
    // Times past the end stay in the last clip with a growing offset; negative ones read the first
    // clip at 0.
    auto after = mClipStarts.upper_bound(seconds);
    std::map<double, std::string>::iterator clip;
    double offset = 0.0;
    if (after == mClipStarts.end()) {
        clip = std::prev(after);
        offset = seconds - clip->first;
    } else if (after == mClipStarts.begin()) {
        clip = after;
        offset = 0.0;
    } else {
        clip = std::prev(after);
        offset = seconds - clip->first;
    }
    const std::string& path = clip->second;
    // Clips are compared by path, so neighbours cut from the same file share one open provider. A
    // clip that could not be opened is tried again at each read.
    if (path != mCurrentPath || mCurrentProvider == nullptr) {
        closeCurrent();
        if (mDelegate != nullptr && !mCurrentPath.empty()) {
            mDelegate->fileUnused(mCurrentPath);
        }
        mCurrentPath.clear();
        const bool allowed = mDelegate != nullptr ? mDelegate->fileUsed(path, offset) : true;
        if (allowed && FileManager::exist(path)) {
            // Set before the picture check, so that fileUnused() is also called later for a file
            // that turns out to have no picture.
            mCurrentPath = path;
            auto provider = std::make_unique<VideoSourceProvider>(path, mGLContext);
            if (provider->getMetadata().mHasVideo) {
                mCurrentProvider = std::move(provider);
            }
        }
    }
    mLastTime = seconds;
    mHasRead = true;
    // A forbidden, missing or pictureless clip still counts as a successful read, so playback
    // moves on; the frame getters then return null or false.
    if (mCurrentProvider == nullptr) {
        return true;
    }
    return mCurrentProvider->readFrame(manager, TimeUnit(offset, mMetadata.mFrameRate));
}

bool VideoSequenceProvider::isValid() {
    return mValid;
}

const std::string& VideoSequenceProvider::getFilePath() {
    return mCurrentPath;
}

bool VideoSequenceProvider::readNextFrame(RenderManager* manager) {
    // The first read is at the sequence start; each later one a frame on.
    if (!mHasRead) {
        return read(manager, 0.0);
    }
    const double rate = mMetadata.getFrameRate();
    // At 25 frames per second the step is 0.04 s. Without a rate it is 0 and the same time is read
    // again.
    const double step = rate > 0.0 ? 1.0 / rate : 0.0;
    return read(manager, mLastTime + step);
}

bool VideoSequenceProvider::readFrame(RenderManager* manager, const TimeUnit& time) {
    return read(manager, time.seconds());
}

bool VideoSequenceProvider::updateTextureWithCurrentFrameData(RenderManager*, GLTexture* texture) {
    if (mCurrentProvider == nullptr || texture == nullptr) {
        return false;
    }
    // Created on first use and then kept from clip to clip, along with the size last stored for
    // it.
    if (!mTexture) {
        mTexture = MediaTexture::create();
        mTextureWidth = 0;
        mTextureHeight = 0;
        if (!mTexture) {
            return false;
        }
    }
    if (!mCurrentProvider->uploadCurrentFrameInto(mTexture.get(), &mTextureWidth, &mTextureHeight)) {
        return false;
    }
    *texture = GLTexture(mTexture.get(), false);
    return true;
}

bool VideoSequenceProvider::ownTexture() {
    return true;
}

unsigned char* VideoSequenceProvider::getCurrentFrameData() {
    // At the sequence's size, which callers take the byte count from, even
    // when a clip has another size.
    if (mCurrentProvider == nullptr) {
        return nullptr;
    }
    return mCurrentProvider->copyCurrentFrame(mMetadata.mWidth, mMetadata.mHeight);
}

bool VideoSequenceProvider::copyCurrentFrameUpright(unsigned char* pixels) {
    return mCurrentProvider != nullptr &&
           mCurrentProvider->copyCurrentFrameUpright(pixels, mMetadata.mWidth, mMetadata.mHeight);
}

// The time last asked for, not the timestamp of the decoded frame.
TimeUnit VideoSequenceProvider::getCurrentTimeStamp() {
    return TimeUnit(mLastTime, mMetadata.mFrameRate);
}

ColorFormat VideoSequenceProvider::outputColorFormat() {
    return ColorFormatRGBA;
}

} // namespace Core
} // namespace Orvane
