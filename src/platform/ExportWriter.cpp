/*
 * Feeds video frames and audio blocks to an MP4 encoder and tracks the outcome in an atomic
 * status. Inputs are added first, then startWriting opens the file, startSession admits appends,
 * and finishWriting completes the file on a thread of its own. Calls made out of order are refused
 * and leave the status alone, while encoder errors go through fail, after which appends are
 * refused. endSession sets a limit past which frames and audio are dropped but still reported as
 * success.
 */
#include "platform/ExportWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/Log.h"

using Orvane::Core::JWLogError;

namespace Orvane {
namespace Platform {

ExportWriter::ExportWriter(std::string path) : mPath(std::move(path)) {}

ExportWriter::~ExportWriter() {
    // The finisher thread uses this object, so it has to end first. The cancel below then acts
    // only on a writer that finishWriting never took over.
    waitForFinish();
    if (mStatus.load() == StatusWriting || mStatus.load() == StatusFailed) {
        cancelWriting();
    }
}

// The text is stored before the status changes, so a thread that sees the failed status also finds
// its reason. The false result lets callers return the call directly.
bool ExportWriter::fail(const std::string& text) {
    JWLogError("ExportWriter: %s", text.c_str());
    {
        std::lock_guard<std::mutex> lock(mErrorMutex);
        mError = text;
    }
    mStatus = StatusFailed;
    return false;
}

std::string ExportWriter::errorText() const {
    std::lock_guard<std::mutex> lock(mErrorMutex);
    return mError;
}

bool ExportWriter::addVideoInput(int width, int height, int64_t averageBitRate, int fps) {
    // A refusal leaves the status unknown, so the writer can still be started with an audio input
    // alone.
    if (mStatus.load() != StatusUnknown || mHasVideo || mHooks.refuseVideoInput) {
        JWLogError("ExportWriter: the video input was refused");
        return false;
    }
    if (width < 1 || height < 1 || averageBitRate <= 0 || fps <= 0) {
        JWLogError("ExportWriter: invalid video input %dx%d, %lld bit/s, %d fps", width, height,
                   static_cast<long long>(averageBitRate), fps);
        return false;
    }
    mWidth = width;
    mHeight = height;
    mBitRate = averageBitRate;
    mFps = fps;
    mHasVideo = true;
    return true;
}

bool ExportWriter::addAudioInput() {
    if (mStatus.load() != StatusUnknown || mHasAudio || mHooks.refuseAudioInput) {
        JWLogError("ExportWriter: the audio input was refused");
        return false;
    }
    mHasAudio = true;
    return true;
}

bool ExportWriter::startWriting() {
    if (mStatus.load() != StatusUnknown) {
        JWLogError("ExportWriter: \"%s\" was started already", mPath.c_str());
        return false;
    }
    if (!mHasVideo && !mHasAudio) {
        return fail("no input to write");
    }
    if (mHooks.beforeOpening) {
        mHooks.beforeOpening();
    }
    Mp4AudioSettings audio;
    audio.enabled = mHasAudio;
    audio.sampleRate = kAudioSampleRate;
    audio.channels = kAudioChannels;
    audio.bitRate = kAudioBitRate;
    bool opened;
    if (mHasVideo) {
        Mp4VideoSettings video;
        video.width = mWidth;
        video.height = mHeight;
        video.fpsNum = mFps;
        video.fpsDen = 1;
        video.bitRate = mBitRate;
        video.bt601Matrix = true;
        opened = mEncoder.open(mPath, video, audio);
    } else {
        opened = mEncoder.openAudioOnly(mPath, audio);
    }
    if (!opened) {
        // The status is now failed rather than unknown, so this writer cannot be started a second
        // time.
        return fail("cannot write " + mPath);
    }
    mStatus = StatusWriting;
    return true;
}

bool ExportWriter::startSession(double startSeconds) {
    if (mStatus.load() != StatusWriting || mSessionStarted) {
        JWLogError("ExportWriter: a session needs a writer that is writing, once");
        return false;
    }
    if (startSeconds != 0.0) {
        JWLogError("ExportWriter: the writing range starts at 0, not %g", startSeconds);
        return false;
    }
    mSessionStarted = true;
    return true;
}

bool ExportWriter::isReadyForMoreMediaData() const {
    // The finishing flag is needed besides the status, which stays at writing until the finisher
    // thread is done.
    return mStatus.load() == StatusWriting && mSessionStarted && !mFinishing;
}

bool ExportWriter::appendVideoFrame(const uint8_t* rgba, int strideBytes, bool topRowFirst,
                                    int64_t frameIndex) {
    if (rgba == nullptr || strideBytes < mWidth * 4) {
        JWLogError("ExportWriter: invalid video frame %lld", static_cast<long long>(frameIndex));
        return false;
    }
    const size_t row = static_cast<size_t>(mWidth) * 4;
    return appendVideoFrame(
        [this, rgba, strideBytes, row](uint8_t* pixels) {
            // Rows are packed on the way in, because the source stride may be wider. At width 100
            // and stride 448, each row copies 400 bytes and skips 48.
            for (int y = 0; y < mHeight; ++y) {
                std::memcpy(pixels + row * y, rgba + static_cast<size_t>(strideBytes) * y, row);
            }
            return true;
        },
        topRowFirst, frameIndex);
}

// Decides what happens to a frame before any buffer is taken. Take sends it to the encoder, Skip
// drops it while the caller still gets true, and Refused gives false.
ExportWriter::Admission ExportWriter::admitVideoFrame(bool hasPixels, int64_t frameIndex) {
    if (!isReadyForMoreMediaData() || !mHasVideo || mVideoFinished) {
        JWLogError("ExportWriter: video frame %lld cannot be appended now",
                   static_cast<long long>(frameIndex));
        return Admission::Refused;
    }
    if (!hasPixels || frameIndex < 0) {
        JWLogError("ExportWriter: invalid video frame %lld", static_cast<long long>(frameIndex));
        return Admission::Refused;
    }
    // Counted after the checks above but before the range test, so the hook's index includes
    // skipped frames and leaves out invalid ones.
    const int64_t append = mVideoAppends++;
    if (append == mHooks.refuseVideoAppendAt) {
        fail("video frame " + std::to_string(frameIndex) + " was refused");
        return Admission::Refused;
    }
    // The end is exclusive, and a negative end means no limit. With an end of 2.0 at 30 fps, frame
    // 59 is taken and frame 60 is skipped.
    if (mEndSeconds >= 0.0 && static_cast<double>(frameIndex) / mFps >= mEndSeconds) {
        return Admission::Skip;
    }
    return Admission::Take;
}

bool ExportWriter::appendVideoFrame(const std::function<bool(uint8_t* pixels)>& fill, bool topRowFirst,
                                    int64_t frameIndex) {
    const Admission admission = admitVideoFrame(static_cast<bool>(fill), frameIndex);
    if (admission != Admission::Take) {
        return admission == Admission::Skip;
    }
    uint8_t* pixels = mEncoder.acquireFrame();
    if (pixels == nullptr) {
        return fail("no frame buffer");
    }
    if (!fill(pixels)) {
        // A buffer that was acquired but not submitted has to be given back here.
        mEncoder.releaseFrame(pixels);
        return fail("video frame " + std::to_string(frameIndex) + " could not be read");
    }
    if (!mEncoder.submitFrame(pixels, topRowFirst, frameIndex)) {
        return fail("video frame " + std::to_string(frameIndex) + " could not be encoded");
    }
    return true;
}

bool ExportWriter::appendLentVideoFrame(const uint8_t* rgba, bool topRowFirst, int64_t frameIndex) {
    const Admission admission = admitVideoFrame(rgba != nullptr, frameIndex);
    if (admission == Admission::Skip) {
        // A skipped frame never reaches the encoder, so it is listed here for takeReturnedFrames
        // to hand back to its owner.
        mDroppedLent.push_back(rgba);
    }
    if (admission != Admission::Take) {
        return admission == Admission::Skip;
    }
    // Refused or not, the encoder hands the pixels back.
    if (!mEncoder.submitLent(rgba, topRowFirst, frameIndex)) {
        return fail("video frame " + std::to_string(frameIndex) + " could not be encoded");
    }
    return true;
}

std::vector<const uint8_t*> ExportWriter::takeReturnedFrames(bool wait) {
    std::vector<const uint8_t*> returned;
    returned.swap(mDroppedLent);
    // Waits only when no skipped frame is ready to return, so the caller gets those without
    // blocking.
    for (const uint8_t* pixels : mEncoder.takeReturned(wait && returned.empty())) {
        returned.push_back(pixels);
    }
    return returned;
}

bool ExportWriter::writeAudio(const float* const* planar, int offset, int frames) {
    // The block is planar, one channel after the other: three stereo frames lie as L0 L1 L2 R0 R1
    // R2. It starts out zeroed, so a null source writes silence.
    std::vector<float> block(static_cast<size_t>(frames) * kAudioChannels, 0.0f);
    for (int c = 0; c < kAudioChannels && planar != nullptr; ++c) {
        std::copy(planar[c] + offset, planar[c] + offset + frames,
                  block.begin() + static_cast<size_t>(c) * frames);
    }
    if (!mEncoder.submitAudio(std::move(block), frames)) {
        return false;
    }
    // Counts frames per channel, not single samples, and moves on only after the encoder took the
    // block.
    mAudioWritten += frames;
    return true;
}

bool ExportWriter::appendAudio(const float* const* planar, int frames, int64_t samplePosition) {
    if (!isReadyForMoreMediaData() || !mHasAudio || mAudioFinished) {
        JWLogError("ExportWriter: audio at %lld cannot be appended now",
                   static_cast<long long>(samplePosition));
        return false;
    }
    if (frames < 0 || (frames > 0 && (planar == nullptr || planar[0] == nullptr || planar[1] == nullptr))) {
        JWLogError("ExportWriter: invalid audio block (%d frames)", frames);
        return false;
    }
    // Audio can only move forward: a block may start at the written position or later, but one
    // that overlaps it is refused whole.
    if (samplePosition < mAudioWritten) {
        JWLogError("ExportWriter: audio at %lld is before the audio written (%lld)",
                   static_cast<long long>(samplePosition), static_cast<long long>(mAudioWritten));
        return false;
    }
    const int64_t append = mAudioAppends++;
    if (append == mHooks.refuseAudioAppendAt) {
        return fail("audio block " + std::to_string(append) + " was refused");
    }
    // With 1000 frames written, a block of 480 at 10000 and the range ending at 10200, end becomes
    // 10200. The loop writes 9000 frames of silence as 4096, 4096 and 808, then the first 200
    // frames of the block follow. If the range ends before the block, silence runs up to that end
    // and the block is dropped.
    int64_t end = samplePosition + frames;
    if (mEndSeconds >= 0.0) {
        end = std::min(end, static_cast<int64_t>(std::llround(mEndSeconds * kAudioSampleRate)));
    }
    // Silence up to the block's position, then as much of it as the range holds.
    while (mAudioWritten < std::min(samplePosition, end)) {
        const int gap =
            static_cast<int>(std::min<int64_t>(std::min(samplePosition, end) - mAudioWritten, 4096));
        if (!writeAudio(nullptr, 0, gap)) {
            return fail("audio could not be encoded");
        }
    }
    if (end > samplePosition && !writeAudio(planar, 0, static_cast<int>(end - samplePosition))) {
        return fail("audio could not be encoded");
    }
    return true;
}

void ExportWriter::endSession(double endSeconds) {
    // A negative end is ignored and keeps the limit set before. The limit is tested on each
    // append, so what was already submitted stays in the file.
    if (endSeconds >= 0.0) {
        mEndSeconds = endSeconds;
    }
}

bool ExportWriter::finishWriting(std::function<void()> done) {
    if (mStatus.load() != StatusWriting || mFinishing) {
        JWLogError("ExportWriter: \"%s\" is not writing; cannot finish", mPath.c_str());
        return false;
    }
    // Set before the thread starts, so appends, a second finish and a cancel are turned away from
    // here on.
    mFinishing = true;
    std::lock_guard<std::mutex> lock(mFinisherMutex);
    mFinisher = std::thread([this, done = std::move(done)] {
        if (mEncoder.finish()) {
            mStatus = StatusCompleted;
        } else {
            // Removed before the status turns to failed, so a thread that sees the failure does
            // not find a partial file.
            std::remove(mPath.c_str());
            const std::string reason = mEncoder.writeError();
            fail("cannot complete " + mPath + (reason.empty() ? "" : ": " + reason));
        }
        if (done) {
            // Runs on the finisher thread with the status already final. It must not call
            // waitForFinish or destroy the writer, since either would make the thread join itself.
            done();
        }
    });
    return true;
}

void ExportWriter::waitForFinish() {
    std::lock_guard<std::mutex> lock(mFinisherMutex);
    // Without a finish, or after an earlier join, there is nothing to wait for and the call
    // returns at once.
    if (mFinisher.joinable()) {
        mFinisher.join();
    }
}

void ExportWriter::cancelWriting() {
    const int status = mStatus.load();
    if (mFinishing || (status != StatusWriting && status != StatusFailed)) {
        return;
    }
    // A writer whose opening failed also gets here, so the encoder may not be open. Its result is
    // ignored because the file is deleted next.
    if (mEncoder.isOpen()) {
        mEncoder.finish();
    }
    std::remove(mPath.c_str());
    mStatus = StatusCancelled;
}

} // namespace Platform
} // namespace Orvane
