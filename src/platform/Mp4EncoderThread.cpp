#include "platform/Mp4EncoderThread.h"

#include <algorithm>

#include "foundation/Log.h"

using Orvane::Core::JWLogError;

namespace Orvane {
namespace Platform {

Mp4EncoderThread::Mp4EncoderThread(int frames) : mFrameCount(std::max(1, frames)) {}

Mp4EncoderThread::~Mp4EncoderThread() {
    if (mOpen) {
        finish();
    }
}

bool Mp4EncoderThread::open(const std::string& path, const Mp4VideoSettings& video) {
    if (mOpen) {
        JWLogError("Mp4EncoderThread: \"%s\" is still open", path.c_str());
        return false;
    }
    if (!mWriter.open(path, video, Mp4AudioSettings())) {
        return false;
    }
    mWidth = video.width;
    mHeight = video.height;
    const size_t bytes = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4;
    mBuffers.clear();
    mFree.clear();
    mQueue.clear();
    for (int i = 0; i < mFrameCount; ++i) {
        mBuffers.emplace_back(new uint8_t[bytes]);
        mFree.push_back(mBuffers.back().get());
    }
    mStopping = false;
    mFailed = false;
    mPeakQueued = 0;
    mOpen = true;
    mThread = std::thread([this] { run(); });
    return true;
}

uint8_t* Mp4EncoderThread::acquireFrame() {
    if (!mOpen) {
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return !mFree.empty(); });
    uint8_t* pixels = mFree.back();
    mFree.pop_back();
    return pixels;
}

void Mp4EncoderThread::releaseFrame(uint8_t* pixels) {
    if (pixels == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mFree.push_back(pixels);
    mChanged.notify_all();
}

bool Mp4EncoderThread::submitFrame(uint8_t* pixels, bool topRowFirst, int64_t frameIndex) {
    if (pixels == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOpen || mStopping || mFailed) {
        mFree.push_back(pixels);
        mChanged.notify_all();
        return false;
    }
    mQueue.push_back(Job{pixels, topRowFirst, frameIndex});
    mPeakQueued = std::max(mPeakQueued, static_cast<int>(mQueue.size()));
    mChanged.notify_all();
    return true;
}

void Mp4EncoderThread::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return !mQueue.empty() || mStopping; });
            if (mQueue.empty()) {
                return; // stopping with nothing left
            }
            job = mQueue.front();
            mQueue.pop_front();
        }
        bool failed;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            failed = mFailed;
        }
        // After a failure the frames are only taken back, never encoded.
        const bool ok = !failed && mWriter.appendVideoFrame(job.pixels, mWidth * 4, job.topRowFirst, job.frameIndex);
        std::lock_guard<std::mutex> lock(mMutex);
        if (!ok) {
            mFailed = true;
        }
        mFree.push_back(job.pixels);
        mChanged.notify_all();
    }
}

bool Mp4EncoderThread::finish() {
    if (!mOpen) {
        JWLogError("Mp4EncoderThread: finish without an open file");
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mChanged.notify_all();
    }
    mThread.join();
    mOpen = false;
    const bool finished = mWriter.finish();
    std::lock_guard<std::mutex> lock(mMutex);
    return finished && !mFailed;
}

bool Mp4EncoderThread::failed() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFailed;
}

int Mp4EncoderThread::peakQueued() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPeakQueued;
}

} // namespace Platform
} // namespace Orvane
