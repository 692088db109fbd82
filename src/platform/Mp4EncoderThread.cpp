/*
 * Moves each frame through two stages. The producer queues RGBA pixels in mQueue; convertLoop
 * turns them into a picture, gives the pixels back and passes the picture through mEncodeQueue to
 * encodeLoop, which encodes it and frees the picture for reuse. Audio blocks end in convertLoop,
 * which encodes them itself. One mutex guards the queues and free lists, and one condition
 * variable serves waiters with different conditions, hence notify_all throughout. start resets the
 * state before either thread runs, and finish drains both stages before closing the writer.
 */
#include "platform/Mp4EncoderThread.h"

#include <algorithm>

#include "foundation/Log.h"

extern "C" {
#include <libavutil/frame.h>
}

using Orvane::Core::JWLogError;

namespace Orvane {
namespace Platform {

// A count below 1 becomes 1: without a buffer acquireFrame would answer null for every frame.
Mp4EncoderThread::Mp4EncoderThread(int frames) : mFrameCount(std::max(1, frames)) {}

Mp4EncoderThread::~Mp4EncoderThread() {
    // finish joins both threads; destroying a std::thread that is still joinable would terminate
    // the process.
    if (mOpen) {
        finish();
    }
}

bool Mp4EncoderThread::open(const std::string& path, const Mp4VideoSettings& video) {
    return start(path, &video, Mp4AudioSettings(), FrameHook());
}

bool Mp4EncoderThread::open(const std::string& path, const Mp4VideoSettings& video,
                            const Mp4AudioSettings& audio, FrameHook afterFrame) {
    return start(path, &video, audio, std::move(afterFrame));
}

bool Mp4EncoderThread::openAudioOnly(const std::string& path, const Mp4AudioSettings& audio) {
    return start(path, nullptr, audio, FrameHook());
}

// A null video means audio only: the size stays 0 and no buffers are made, so acquireFrame answers
// null and submitLent refuses.
bool Mp4EncoderThread::start(const std::string& path, const Mp4VideoSettings* video,
                             const Mp4AudioSettings& audio, FrameHook afterFrame) {
    if (mOpen) {
        JWLogError("Mp4EncoderThread: \"%s\" is still open", path.c_str());
        return false;
    }
    if (!(video != nullptr ? mWriter.open(path, *video, audio) : mWriter.openAudioOnly(path, audio))) {
        return false;
    }
    mAfterFrame = std::move(afterFrame);
    mWidth = video != nullptr ? video->width : 0;
    mHeight = video != nullptr ? video->height : 0;
    mChannels = audio.enabled ? audio.channels : 0;
    // Widened before multiplying, so a large picture can't overflow int. A 1920 x 1080 frame takes
    // 8294400 bytes, and three such buffers 24883200.
    const size_t bytes = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4;
    mBuffers.clear();
    mFree.clear();
    mLentOut = 0;
    mReturned.clear();
    mQueue.clear();
    mEncodeQueue.clear();
    freePictures();
    for (int i = 0; video != nullptr && i < mFrameCount; ++i) {
        mBuffers.emplace_back(new uint8_t[bytes]);
        mFree.push_back(mBuffers.back().get());
        AVFrame* picture = mWriter.newPicture();
        // Neither thread runs yet and mOpen is still false, so the destructor would not call
        // finish; the writer has to be closed here.
        if (picture == nullptr) {
            freePictures();
            mWriter.finish();
            return false;
        }
        mPictures.push_back(picture);
        mFreePictures.push_back(picture);
    }
    // Set without the mutex because the threads that share these flags start only below.
    mStopping = false;
    mConverterDone = false;
    mFailed = false;
    mPeakQueued = 0;
    mOpen = true;
    mConverter = std::thread([this] { convertLoop(); });
    mThread = std::thread([this] { encodeLoop(); });
    return true;
}

uint8_t* Mp4EncoderThread::acquireFrame() {
    if (!mOpen || mBuffers.empty()) {
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    // A buffer comes free once its pixels are converted, before the picture is encoded. A producer
    // that holds every buffer without submitting or releasing one would wait here for ever.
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
        // The refused buffer is already free again, so the caller must not release it as well; it
        // would then be listed twice and handed out for two frames.
        mFree.push_back(pixels);
        mChanged.notify_all();
        return false;
    }
    Job job;
    job.pixels = pixels;
    job.topRowFirst = topRowFirst;
    job.frameIndex = frameIndex;
    enqueueLocked(std::move(job));
    return true;
}

bool Mp4EncoderThread::submitLent(const uint8_t* pixels, bool topRowFirst, int64_t frameIndex) {
    if (pixels == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    // Counted before the checks so that refused pixels leave by the same way as accepted ones: a
    // single refused frame makes the count 1, and takeReturned brings it back to 0.
    ++mLentOut;
    if (!mOpen || mBuffers.empty() || mStopping || mFailed) {
        mReturned.push_back(pixels);
        mChanged.notify_all();
        return false;
    }
    Job job;
    job.lent = pixels;
    job.topRowFirst = topRowFirst;
    job.frameIndex = frameIndex;
    enqueueLocked(std::move(job));
    return true;
}

void Mp4EncoderThread::enqueueLocked(Job job) {
    mQueue.push_back(std::move(job));
    mPeakQueued = std::max(mPeakQueued, static_cast<int>(mQueue.size()));
    mChanged.notify_all();
}

std::vector<const uint8_t*> Mp4EncoderThread::takeReturned(bool wait) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (wait) {
        // mLentOut includes pixels waiting in mReturned, so at 0 nothing more can arrive and
        // waiting would never end.
        mChanged.wait(lock, [this] { return !mReturned.empty() || mLentOut == 0; });
    }
    std::vector<const uint8_t*> returned;
    returned.swap(mReturned);
    mLentOut -= static_cast<int>(returned.size());
    return returned;
}

bool Mp4EncoderThread::submitAudio(std::vector<float> planar, int frames) {
    // The block must hold every channel: 1024 frames of 2 channels need at least 2048 floats.
    if (frames < 0 || mChannels == 0 || planar.size() < static_cast<size_t>(frames) * mChannels) {
        JWLogError("Mp4EncoderThread: invalid audio block (%d frames)", frames);
        return false;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mOpen || mStopping || mFailed) {
        return false;
    }
    Job job;
    job.audio = std::move(planar);
    job.audioFrames = frames;
    mQueue.push_back(std::move(job));
    mChanged.notify_all();
    return true;
}

bool Mp4EncoderThread::encode(const Job& job) {
    if (job.picture != nullptr) {
        return mWriter.appendConvertedPicture(job.picture, job.frameIndex);
    }
    const float* channels[8] = {};
    for (int c = 0; c < mChannels && c < 8; ++c) {
        // Channels lie one after the other, so with 1024 frames channel 1 starts at float 1024.
        channels[c] = job.audio.data() + static_cast<size_t>(c) * job.audioFrames;
    }
    return mWriter.appendAudio(channels, job.audioFrames);
}

void Mp4EncoderThread::convertLoop() {
    for (;;) {
        Job job;
        bool failed;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return !mQueue.empty() || mStopping; });
            // Stopping counts only once the queue is empty, so jobs accepted before finish are
            // still handled.
            if (mQueue.empty()) {
                mConverterDone = true; // stopping with nothing left
                mChanged.notify_all();
                return;
            }
            job = std::move(mQueue.front());
            mQueue.pop_front();
            if (job.pixels != nullptr || job.lent != nullptr) {
                // Waits for encodeLoop to give a picture back, which holds the converter to the
                // fixed number of pictures. encodeLoop can't have ended meanwhile, since it leaves
                // only after mConverterDone.
                mChanged.wait(lock, [this] { return !mFreePictures.empty(); });
                job.picture = mFreePictures.back();
                mFreePictures.pop_back();
            }
            failed = mFailed;
        }
        // After a failure the frames are only taken back, never converted.
        // Audio is encoded here, beside the pictures the other thread
        // encodes: the writer keeps the two apart.
        bool ok = true;
        const uint8_t* pixels = job.pixels != nullptr ? job.pixels : job.lent;
        if (!failed) {
            ok = pixels != nullptr ? mWriter.convertPicture(pixels, mWidth * 4, job.topRowFirst, job.picture)
                                   : encode(job);
        }
        std::lock_guard<std::mutex> lock(mMutex);
        // Pixels go back even after a failure; otherwise acquireFrame or takeReturned could wait
        // for ever.
        if (job.pixels != nullptr) {
            mFree.push_back(job.pixels);
            job.pixels = nullptr;
        }
        if (job.lent != nullptr) {
            mReturned.push_back(job.lent);
            job.lent = nullptr;
        }
        if (!ok) {
            mFailed = true;
        }
        if (job.picture != nullptr) {
            // Only a converted picture moves on. Any other returns to the free list, or the pool
            // would shrink until the wait above never ended.
            if (ok && !failed) {
                mEncodeQueue.push_back(std::move(job));
            } else {
                mFreePictures.push_back(job.picture);
            }
        }
        mChanged.notify_all();
    }
}

void Mp4EncoderThread::encodeLoop() {
    for (;;) {
        Job job;
        bool failed;
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mChanged.wait(lock, [this] { return !mEncodeQueue.empty() || mConverterDone; });
            // mConverterDone is set after the converter's last push, so an empty queue here means
            // no picture can follow.
            if (mEncodeQueue.empty()) {
                return; // the converter stopped with nothing left
            }
            job = std::move(mEncodeQueue.front());
            mEncodeQueue.pop_front();
            failed = mFailed;
        }
        // After a failure the pictures are only taken back, never encoded.
        bool ok = !failed && encode(job);
        // The hook runs without the mutex and only after its picture was encoded; its false marks
        // the output failed just as an encoding error does.
        if (ok && job.picture != nullptr && mAfterFrame) {
            ok = mAfterFrame(mWriter, job.frameIndex);
        }
        std::lock_guard<std::mutex> lock(mMutex);
        if (!ok) {
            mFailed = true;
        }
        if (job.picture != nullptr) {
            mFreePictures.push_back(job.picture);
        }
        mChanged.notify_all();
    }
}

void Mp4EncoderThread::freePictures() {
    for (AVFrame*& picture : mPictures) {
        // mPictures owns the frames and mFreePictures only points at them, so this must run while
        // no thread is using a picture.
        av_frame_free(&picture);
    }
    mPictures.clear();
    mFreePictures.clear();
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
    // Both threads must be gone before the pictures are freed and the writer is finished, as they
    // use both without the mutex.
    mConverter.join();
    mThread.join();
    mOpen = false;
    freePictures();
    // The writer is finished even after a failed frame, so the file is closed either way; mFailed
    // then decides the answer.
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
