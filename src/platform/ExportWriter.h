#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mp4EncoderThread.h"

namespace Orvane {
namespace Platform {

// Failures a test can force, one per input and append.
struct ExportWriterTestHooks {
    bool refuseVideoInput = false;
    bool refuseAudioInput = false;
    // Index of the video frame / audio block whose append is refused; -1: none.
    int64_t refuseVideoAppendAt = -1;
    int64_t refuseAudioAppendAt = -1;
    // Runs as startWriting begins, on its thread: holds the opening back.
    std::function<void()> beforeOpening;
};

// The export's asset writer: an H.264 video input (x264 medium at an average
// bit rate, yuv420p, BT.709 primaries and transfer with the BT.601 matrix) and
// an AAC audio input (2 channels, 44100 Hz, 64000 bit/s) written to one
// MPEG-4 file through the encoder thread. Inputs are added, writing starts, a session opens at 0,
// frames are appended at k/fps and audio at its sample position; the session
// may be ended early (later media are cut), then finishWriting completes the
// file and calls back on a worker thread. cancelWriting removes the partial
// file. With no video input the file is audio-only (M4A).
//
// Used from one producer thread; status() and errorText() may be read from
// any thread.
class ExportWriter {
public:
    enum Status {
        StatusUnknown = 0,
        StatusWriting = 1,
        StatusCompleted = 2,
        StatusFailed = 3,
        StatusCancelled = 4
    };

    static constexpr int kAudioSampleRate = 44100;
    static constexpr int kAudioChannels = 2;
    static constexpr int64_t kAudioBitRate = 64000;

    explicit ExportWriter(std::string path);
    // Waits for a pending finish; an unfinished file is cancelled.
    ~ExportWriter();

    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    void setTestHooks(const ExportWriterTestHooks& hooks) { mHooks = hooks; }
    const ExportWriterTestHooks& testHooks() const { return mHooks; }

    // Before startWriting. The video input's average bit rate is in bit/s.
    bool addVideoInput(int width, int height, int64_t averageBitRate, int fps);
    bool addAudioInput();

    // Creates the file; status becomes writing, or failed with an error text.
    bool startWriting();
    // Opens the writing range; only a start at 0 is supported.
    bool startSession(double startSeconds);
    // Ready while writing in an open session.
    bool isReadyForMoreMediaData() const;

    // One RGBA frame shown at frameIndex / fps, copied before returning.
    // Frames at or past the range's end are dropped (true).
    bool appendVideoFrame(const uint8_t* rgba, int strideBytes, bool topRowFirst, int64_t frameIndex);
    // The same frame written in place: fill gets the encoder's buffer of
    // width x height x 4 bytes (rows packed) and answers whether it filled
    // it (false fails the file). Saves a copy when the pixels come from a
    // read-back. Not called for a refused frame or one past the range's end.
    bool appendVideoFrame(const std::function<bool(uint8_t* pixels)>& fill, bool topRowFirst,
                          int64_t frameIndex);
    // The same frame lent instead of copied: the pixels (width x height x 4
    // bytes, rows packed) are read in place on the encoder's converting
    // thread and never written. Once this answers true they are the
    // writer's until takeReturnedFrames hands them back, a frame dropped
    // past the range's end included (at once); pixels it refused (false)
    // are never read again, and may come back or not.
    bool appendLentVideoFrame(const uint8_t* rgba, bool topRowFirst, int64_t frameIndex);
    // Lent pixels done with since the last call; with wait, waits until
    // there are some while any are out (empty at once when none is).
    std::vector<const uint8_t*> takeReturnedFrames(bool wait);
    // frames samples per channel of planar float audio starting at sample
    // samplePosition (44100 Hz), copied. A gap is filled with silence; a
    // position before the audio already written is refused. Samples at or
    // past the range's end are cut.
    bool appendAudio(const float* const* planar, int frames, int64_t samplePosition);

    void markVideoFinished() { mVideoFinished = true; }
    void markAudioFinished() { mAudioFinished = true; }

    // Ends the writing range at endSeconds; media after it are cut.
    void endSession(double endSeconds);

    // Completes the file on a worker thread, which then calls done (if set)
    // with the status completed or failed. False (and no call) unless
    // writing.
    bool finishWriting(std::function<void()> done);
    // Returns once a finish under way has called back (at once when none
    // is); not from the callback itself.
    void waitForFinish();
    // Stops writing and removes the partial file; status cancelled. Nothing
    // once completed or while finishing.
    void cancelWriting();

    int status() const { return mStatus.load(); }
    std::string errorText() const;
    // Why the file took no more ("No space left on device"), once an append
    // or the finish failed for it; empty otherwise. Read on the producer
    // thread, or in finishWriting's callback.
    std::string writeError() const { return mEncoder.writeError(); }
    const std::string& path() const { return mPath; }

private:
    bool fail(const std::string& text);
    // The checks of every video append, in order (a refusal fails the file
    // or is logged); Skip for a frame past the range's end.
    enum class Admission { Refused, Skip, Take };
    Admission admitVideoFrame(bool hasPixels, int64_t frameIndex);
    bool writeAudio(const float* const* planar, int offset, int frames);

    const std::string mPath;
    ExportWriterTestHooks mHooks;
    Mp4EncoderThread mEncoder;
    std::atomic<int> mStatus{StatusUnknown};
    mutable std::mutex mErrorMutex;
    std::string mError;

    bool mHasVideo = false;
    bool mHasAudio = false;
    int mWidth = 0;
    int mHeight = 0;
    int64_t mBitRate = 0;
    int mFps = 0;
    bool mSessionStarted = false;
    bool mVideoFinished = false;
    bool mAudioFinished = false;
    double mEndSeconds = -1.0;
    int64_t mVideoAppends = 0;
    // Lent frames dropped past the range's end, not yet handed back.
    std::vector<const uint8_t*> mDroppedLent;
    int64_t mAudioAppends = 0;
    int64_t mAudioWritten = 0; // samples per channel handed to the encoder
    bool mFinishing = false;
    std::mutex mFinisherMutex;
    std::thread mFinisher;
};

} // namespace Platform
} // namespace Orvane
