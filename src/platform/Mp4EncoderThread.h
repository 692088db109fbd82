#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mp4Writer.h"

namespace Orvane {
namespace Platform {

// An Mp4Writer fed through bounded queues by two threads of its own, one
// converting pictures to YUV and one encoding them, so that the drawing of
// one frame, the conversion of the one before and the encoding of the one
// before that overlap. The caller takes a frame buffer, fills it with RGBA
// pixels and hands it in; at most `frames` buffers (and as many converted
// pictures) exist, so taking one waits while all are in use and memory stays
// flat in the length of the output. Audio blocks are encoded in their place
// among the frames by the converting thread, beside the pictures.
//
// A frame that fails to convert or encode marks the whole output failed; the
// threads still take every later frame (dropping it), so the caller never
// waits for ever. Used from one producer thread.
class Mp4EncoderThread {
public:
    static constexpr int kDefaultFrames = 3;

    explicit Mp4EncoderThread(int frames = kDefaultFrames);
    // Finishes a file that is still open.
    ~Mp4EncoderThread();

    Mp4EncoderThread(const Mp4EncoderThread&) = delete;
    Mp4EncoderThread& operator=(const Mp4EncoderThread&) = delete;

    // Runs on the encoder thread after each video frame, with the writer and
    // the frame's index, to append what belongs to that frame (its sound);
    // false fails the file.
    using FrameHook = std::function<bool(Mp4Writer& writer, int64_t frameIndex)>;

    // Opens the writer (see Mp4Writer::open) and starts the thread.
    bool open(const std::string& path, const Mp4VideoSettings& video);
    // The same with an audio stream beside the video; afterFrame (if any)
    // appends each frame's sound on the encoder thread.
    bool open(const std::string& path, const Mp4VideoSettings& video, const Mp4AudioSettings& audio,
              FrameHook afterFrame = FrameHook());
    // An audio-only file (see Mp4Writer::openAudioOnly); no frame buffers.
    bool openAudioOnly(const std::string& path, const Mp4AudioSettings& audio);

    // A buffer of width x height x 4 bytes (the settings' size, rows packed)
    // for the next frame; waits while every buffer is queued. Null when no
    // file is open.
    uint8_t* acquireFrame();
    // Queues a buffer from acquireFrame to be encoded at frameIndex (which
    // must grow from frame to frame). False once the output has failed; the
    // buffer is taken back either way.
    bool submitFrame(uint8_t* pixels, bool topRowFirst, int64_t frameIndex);
    // Queues a block of audio (planar: each channel's frames one after the
    // other) to be encoded after the frames queued before it. False once the
    // output has failed. Not for a file whose FrameHook appends audio: the
    // two would append on two threads.
    bool submitAudio(std::vector<float> planar, int frames);
    // Gives back a buffer from acquireFrame without encoding it.
    void releaseFrame(uint8_t* pixels);

    // Queues pixels the caller owns (width x height x 4 bytes, rows packed),
    // read in place on the converting thread and never written, so a frame
    // read back from GL needs no copy. The caller keeps them alive until
    // takeReturned hands them back, which it does once they are converted or
    // dropped (also when this answers false, as submitFrame does).
    bool submitLent(const uint8_t* pixels, bool topRowFirst, int64_t frameIndex);
    // Lent pixels done with since the last call, oldest first; with wait,
    // waits until there is at least one (only while some are out).
    std::vector<const uint8_t*> takeReturned(bool wait);

    // Encodes what is queued, stops the thread and completes the file. False
    // when any frame failed or the file could not be completed.
    bool finish();

    bool isOpen() const { return mOpen; }
    bool failed() const;
    // The writer's writeError(): why the file could not be written. Read
    // after finish(), or after an append that failed.
    std::string writeError() const { return mWriter.writeError(); }
    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // Largest number of frames waiting in the queue at once.
    int peakQueued() const;

private:
    struct Job {
        uint8_t* pixels = nullptr;
        // Pixels lent by the caller, given back instead of reused.
        const uint8_t* lent = nullptr;
        // The converted picture, on its way to the encoder.
        AVFrame* picture = nullptr;
        bool topRowFirst = true;
        int64_t frameIndex = 0;
        // An audio block when neither pixels nor picture is set.
        std::vector<float> audio;
        int audioFrames = 0;
    };

    // Queues a job and wakes the converting thread; mMutex is held.
    void enqueueLocked(Job job);

    bool start(const std::string& path, const Mp4VideoSettings* video, const Mp4AudioSettings& audio,
               FrameHook afterFrame);
    bool encode(const Job& job);
    void convertLoop();
    void encodeLoop();
    void freePictures();

    const int mFrameCount;
    Mp4Writer mWriter;
    FrameHook mAfterFrame;
    bool mOpen = false;
    int mWidth = 0;
    int mHeight = 0;
    int mChannels = 0;
    std::vector<std::unique_ptr<uint8_t[]>> mBuffers;

    mutable std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<uint8_t*> mFree;
    // Lent pixels: how many are out, and those done with.
    int mLentOut = 0;
    std::vector<const uint8_t*> mReturned;
    // Converted pictures: all of them, and those free for a conversion.
    std::vector<AVFrame*> mPictures;
    std::vector<AVFrame*> mFreePictures;
    // Frames and audio to convert, then to encode, in order.
    std::deque<Job> mQueue;
    std::deque<Job> mEncodeQueue;
    bool mStopping = false;
    bool mConverterDone = false;
    bool mFailed = false;
    int mPeakQueued = 0;
    std::thread mConverter;
    std::thread mThread;
};

} // namespace Platform
} // namespace Orvane
