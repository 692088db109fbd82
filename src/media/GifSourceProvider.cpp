#include "media/GifSourceProvider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "foundation/DeclaredSizeBudget.h"
#include "foundation/Log.h"
#include "media/GifDecoder.h"
#include "media/MediaTexture.h"

namespace Orvane {
namespace Core {

namespace {

constexpr int kDefaultDelayMs = GifDecoder::kZeroDelayShownMs;

// Seconds to the nearest whole microsecond in 64 bits, saturating: a time
// computed as 0.04 s may come as 0.0399999 s, and a frame that starts at
// 40 ms is shown at the output frame of 40 ms.
int64_t toMicroseconds(double seconds) {
    const double us = seconds * 1000000.0;
    if (std::isnan(us)) {
        return 0;
    }
    return static_cast<int64_t>(std::llround(std::max(-9.0e18, std::min(us, 9.0e18))));
}

} // namespace

GifSourceProvider::GifSourceProvider(const std::string& path, bool decode)
    : mDecoder(std::make_unique<GifDecoder>(path, decode ? GifDecoder::Frames::WhenDrawn
                                                         : GifDecoder::Frames::None)) {
    if (mDecoder->getGif() == nullptr) {
        mMetadata.mHasVideo = false;
        mMetadata.mHasAudio = false;
        return;
    }
    mFilePath = path;
    mMetadata.mWidth = mDecoder->getWidth();
    mMetadata.mHeight = mDecoder->getHeight();
    mMetadata.mColorFormat = ColorFormatRGBA;
    mMetadata.mHasVideo = true;
    if (!decode) {
        return;
    }
    const int count = mDecoder->getFrameCount();
    mFrameCount = count;
    mPlayCount = static_cast<uint32_t>(mDecoder->getDefaultLoopCount()) + 1;
    int64_t onePlayMs = 0;
    if (count == 1) {
        mTimeMap.emplace(0, 0);
        onePlayMs = kDefaultDelayMs;
    } else {
        const std::vector<int>& delays = mDecoder->getFrameDelayMs();
        for (int i = 0; i < count; ++i) {
            mTimeMap.emplace(static_cast<uint64_t>(onePlayMs), i);
            onePlayMs += GifDecoder::shownDelayMs(
                i < static_cast<int>(delays.size()) ? delays[static_cast<size_t>(i)] : kDefaultDelayMs);
        }
    }
    mTotalDurationMs = onePlayMs * static_cast<int64_t>(mPlayCount);
    mMetadata.mFrameCount = static_cast<int64_t>(count) * static_cast<int64_t>(mPlayCount);
    mMetadata.mDuration = static_cast<double>(onePlayMs) / 1000.0 * static_cast<double>(mPlayCount);
    mMetadata.mFrameRate =
        mMetadata.mDuration > 0.0 ? static_cast<double>(mMetadata.mFrameCount) / mMetadata.mDuration : 0.0;
}

GifSourceProvider::~GifSourceProvider() {
    // Outside the provider's lock: the keeper may be letting go of it on the
    // drawing thread right now, which takes that lock.
    if (mKeeper != nullptr) {
        mKeeper->forget(&mKept);
    }
    std::free(mFrameBuffer);
}

void GifSourceProvider::setFrameKeeper(FrameKeeper* keeper) {
    if (mKeeper != nullptr && keeper != mKeeper) {
        mKeeper->forget(&mKept);
    }
    mKeeper = keeper;
}

bool GifSourceProvider::isDecoded() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mDecoder != nullptr && mDecoder->getGif() != nullptr && mFrameBuffer != nullptr;
}

void GifSourceProvider::letGoOfDecoded() {
    std::lock_guard<std::mutex> lock(mMutex);
    // mCurrentFrame stays: the frame shown is drawn again when next asked.
    // Where each frame starts in the file stays (a few bytes a frame).
    if (mDecoder != nullptr) {
        mDecoder->letGoOfDrawState();
    }
    std::free(mFrameBuffer);
    mFrameBuffer = nullptr;
}

int64_t GifSourceProvider::keptBytes() const {
    const int64_t canvas =
        mFrameBuffer != nullptr ? static_cast<int64_t>(mMetadata.mWidth) * mMetadata.mHeight * 4 : 0;
    return (mDecoder != nullptr ? mDecoder->decodedBytes() : 0) + canvas;
}

void GifSourceProvider::tellKeeper(int64_t bytes) {
    // Outside the provider's lock (the keeper's lock is taken first when it
    // lets go), and without letting go here: a preloader's worker may read.
    if (mKeeper != nullptr) {
        mKeeper->hold(&mKept, bytes);
    }
}

bool GifSourceProvider::ensureDecoded() {
    if (mDecoder == nullptr || mDecoder->getGif() == nullptr) {
        return false;
    }
    if (mFrameBuffer == nullptr && mCurrentFrame >= 0) {
        const size_t pixels = static_cast<size_t>(mMetadata.mWidth) * static_cast<size_t>(mMetadata.mHeight);
        mFrameBuffer = static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t)));
        if (mFrameBuffer == nullptr) {
            return false;
        }
        mDecoder->drawFrame(mCurrentFrame, mFrameBuffer, -1);
    }
    return true;
}

bool GifSourceProvider::isValid() {
    return mMetadata.hasMedia();
}

bool GifSourceProvider::canvasFitsOutput(int outputWidth, int outputHeight) {
    if (!isValid()) {
        return false;
    }
    if (declaredSizeAllowed(("Gif " + mFilePath).c_str(), "canvas", mMetadata.mWidth, mMetadata.mHeight,
                            outputWidth, outputHeight)) {
        return true;
    }
    mMetadata.mHasVideo = false;
    return false;
}

const std::string& GifSourceProvider::getFilePath() {
    return mFilePath;
}

bool GifSourceProvider::readNextFrame(RenderManager*) {
    return readNextFrame(static_cast<int64_t>(mCurrentFrame) + 1);
}

bool GifSourceProvider::readFrame(RenderManager*, const TimeUnit& time) {
    return seekToMicroseconds(toMicroseconds(time.seconds()));
}

bool GifSourceProvider::readNextFrame(int64_t index) {
    int64_t bytes = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const int64_t total = mMetadata.mFrameCount;
        // A header-only, frameless or refused provider has nothing to draw.
        if (total <= 0 || !mMetadata.mHasVideo || mFrameCount <= 0) {
            return false;
        }
        const int64_t perPlay = mPlayCount > 0 ? total / mPlayCount : 0;
        int64_t i = std::min(std::max<int64_t>(index, 0), total - 1);
        if (perPlay > 0) {
            i %= perPlay;
        }
        const int frame = static_cast<int>(i);
        if (mFrameBuffer != nullptr && frame == mCurrentFrame) {
            return false;
        }
        // From the frame the canvas shows when it is still there and not
        // past this one; from nothing otherwise.
        int previous = mFrameBuffer != nullptr ? mCurrentFrame : -1;
        if (mFrameBuffer == nullptr) {
            mCurrentFrame = -1;
        }
        if (!ensureDecoded()) {
            return false;
        }
        if (mFrameBuffer == nullptr) {
            const size_t pixels =
                static_cast<size_t>(mMetadata.mWidth) * static_cast<size_t>(mMetadata.mHeight);
            mFrameBuffer = static_cast<uint32_t*>(std::calloc(pixels, sizeof(uint32_t)));
            if (mFrameBuffer == nullptr) {
                return false;
            }
            previous = -1;
        }
        if (frame < previous) {
            previous = -1;
        }
        mDecoder->drawFrame(frame, mFrameBuffer, previous);
        mCurrentFrame = frame;
        bytes = keptBytes();
    }
    tellKeeper(bytes);
    return true;
}

bool GifSourceProvider::seekToMicroseconds(int64_t microseconds) {
    if (mTimeMap.empty()) {
        return false;
    }
    int64_t ms = std::max<int64_t>(microseconds / 1000, 0);
    ms = std::min(ms, mTotalDurationMs);
    const int64_t onePlay = mPlayCount > 0 ? mTotalDurationMs / mPlayCount : 0;
    if (onePlay > 0) {
        ms -= onePlay * std::min<int64_t>(ms / onePlay, static_cast<int64_t>(mPlayCount) - 1);
    }
    // The last frame starting at or before that time: a frame is shown from
    // the moment it starts.
    auto entry = mTimeMap.upper_bound(static_cast<uint64_t>(ms));
    const int frame = entry == mTimeMap.begin() ? entry->second : std::prev(entry)->second;
    return readNextFrame(static_cast<int64_t>(frame));
}

bool GifSourceProvider::updateTextureWithCurrentFrameData(RenderManager*, GLTexture* texture) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (texture == nullptr || !ensureDecoded() || mFrameBuffer == nullptr) {
        return false;
    }
    const int width = mMetadata.mWidth;
    const int height = mMetadata.mHeight;
    // A texture made here becomes the caller's only after a good upload.
    OwnedTexture made;
    if (texture->id == 0) {
        made = MediaTexture::create();
        if (!made) {
            JWLogError("Gif texture create failed");
            return false;
        }
    }
    const unsigned int name = made ? made.get() : texture->id;
    const unsigned int error =
        MediaTexture::upload(name, width, height, mFrameBuffer, static_cast<bool>(made));
    if (error != 0) {
        JWLogError("Gif texture upload failed %u", error);
        return false;
    }
    if (made) {
        texture->id = made.release();
    }
    texture->flipped = true;
    const int64_t bytes = keptBytes();
    lock.unlock();
    tellKeeper(bytes);
    return true;
}

unsigned char* GifSourceProvider::getCurrentFrameData() {
    std::lock_guard<std::mutex> lock(mMutex);
    // Let go between the read and this copy: drawn again first.
    if (!ensureDecoded() || mFrameBuffer == nullptr) {
        return nullptr;
    }
    const size_t pixels = static_cast<size_t>(mMetadata.mWidth) * static_cast<size_t>(mMetadata.mHeight);
    const size_t size = pixels * (outputColorFormat() == ColorFormatRGB ? 3 : 4);
    unsigned char* copy = static_cast<unsigned char*>(std::malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, mFrameBuffer, size);
    }
    return copy;
}

TimeUnit GifSourceProvider::getCurrentTimeStamp() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mTimeMap.empty()) {
        return TimeUnit();
    }
    auto entry = mTimeMap.begin();
    if (mCurrentFrame >= static_cast<int>(mTimeMap.size())) {
        entry = std::prev(mTimeMap.end());
    } else if (mCurrentFrame > 0) {
        std::advance(entry, mCurrentFrame);
    }
    return TimeUnit(static_cast<double>(entry->first) / 1000.0, mMetadata.mFrameRate);
}

ColorFormat GifSourceProvider::outputColorFormat() {
    return mMetadata.mColorFormat;
}

} // namespace Core
} // namespace Orvane
