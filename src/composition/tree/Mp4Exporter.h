#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Mp4Writer.h"

namespace Orvane {
namespace Core {

class RenderContext;

// What the exporter draws: a template's render context, an edit, or any
// other renderer that can go to a frame, draw it and bind it for reading.
class ExportFrameSource {
public:
    virtual ~ExportFrameSource() = default;
    virtual double frameRate() = 0;
    virtual void seekFrame(long long frame) = 0;
    virtual void drawFrame() = 0;
    // Binds the drawn frame for glReadPixels until endRead.
    virtual void beginRead() = 0;
    virtual void endRead() = 0;
    virtual void stepForward() = 0;
    // Makes what reading a width x height frame needs, once before the
    // first frame with the context current; false stops the run (failure
    // Source) with the reason in `error`. A GL error left by it fails the
    // run's read-back set-up (failure Readback).
    virtual bool prepare(int width, int height, std::string& error);
};

// A template's render context as a frame source.
class RenderContextFrameSource : public ExportFrameSource {
public:
    explicit RenderContextFrameSource(RenderContext& context) : mContext(context) {}
    double frameRate() override;
    void seekFrame(long long frame) override;
    void drawFrame() override;
    void beginRead() override;
    void endRead() override;
    void stepForward() override;

private:
    RenderContext& mContext;
};

// Renders a range of frames (of a template or an edit) into an MP4 file. The pipelined
// loop draws frame n while frame n-1 is read back through pixel-buffer
// objects and earlier frames are converted and encoded on the encoder's own
// thread; at most a few frames are in flight, so memory does not grow with
// the length of the output. The serial loop (draw, read, encode, next) is
// kept to compare against: both give the same pictures.
//
// Runs on the thread whose GL context the render context draws with.
class Mp4Exporter {
public:
    // Why a run failed.
    enum class Failure {
        None,
        // The frame range or the source's frame rate.
        Arguments,
        // The exporter's own file could not be opened or completed.
        Output,
        // The read-back set-up left a GL error (see setupStatus()).
        Readback,
        // The frame source's prepare refused.
        Source,
        // A frame could not be read back, encoded or written.
        Frame,
        // The sound of a frame could not be encoded.
        Sound,
        // The stop check or the after-frame hook asked to stop.
        Stopped,
        // The GL could not make what a frame needed (a render target, a
        // texture): the frame would come out with parts missing. Not
        // logged: the error is the line the caller ends the job with.
        Memory,
    };

    struct Stats {
        long long frames = 0;
        // Most frames waiting for the encoder at once.
        int peakQueued = 0;
    };

    explicit Mp4Exporter(RenderContext& context);
    explicit Mp4Exporter(ExportFrameSource& source);
    ~Mp4Exporter();

    void setPipelined(bool pipelined) { mPipelined = pipelined; }
    bool pipelined() const { return mPipelined; }
    // Called after each frame is handed to the encoder, with the template
    // frame number.
    void setFrameCallback(std::function<void(long long frame)> callback) { mOnFrame = std::move(callback); }
    // Asked before each frame is drawn: when it answers true the run stops
    // there and fails with the error "stopped" (a host's Ctrl-C), without a
    // log line.
    void setStopCheck(std::function<bool()> check) { mShouldStop = std::move(check); }
    // A caller's own writer in place of the exporter's file (a host that
    // keeps its asset writer, its file rules and its audio). Each frame is
    // lent to `write` in order, with the output frame index: width x height
    // x 4 bytes of RGBA, rows packed, bottom row first, in the read-back's
    // mapped buffer, which the writer reads in place (on any thread) and
    // never writes. A picture write took (it answered true, the frame
    // written or dropped) stays the writer's until `takeReturned` hands it
    // back; one it refused may come back or not, and is never read again.
    // `takeReturned` gives the pictures done with since the last call; with
    // wait, it waits until there is one, and answers empty at once only when
    // the writer holds none. False from write fails the run (failure
    // Frame); a writer without both fails it at once (failure Arguments).
    // run()'s path and the encoder settings are then unused; the video
    // settings' size is the size read.
    struct FrameWriter {
        std::function<bool(const uint8_t* pixels, long long index)> write;
        std::function<std::vector<const uint8_t*>(bool wait)> takeReturned;
    };
    void setFrameWriter(FrameWriter writer) { mFrameWriter = std::move(writer); }
    // Asked after each frame is handed over (after the frame callback), with
    // the source's frame number: false stops the run there (failure Stopped,
    // no log line). A host appends its own sound and reports progress here.
    void setAfterFrame(std::function<bool(long long frame)> hook) { mAfterFrame = std::move(hook); }
    // Sound: the writer opens with these audio settings, and after each
    // frame the callback appends that frame's samples (on the thread that
    // encodes, with the frame number of the source).
    using AudioCallback = std::function<bool(Platform::Mp4Writer& writer, long long frame)>;
    void setAudio(const Platform::Mp4AudioSettings& audio, AudioCallback callback) {
        mAudio = audio;
        mOnAudio = std::move(callback);
    }

    // Renders frames first..last (inclusive) of the template at its frame
    // rate; the video settings give the size (the template's output size)
    // and the encoder. Frame first is output frame 0. False with a reason in
    // error() and a log line; a file that was opened is completed as far as
    // it got.
    bool run(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
             long long last);

    const std::string& error() const { return mError; }
    Failure failure() const { return mFailure; }
    // The GL error of a failed read-back set-up; 0 otherwise.
    int setupStatus() const { return mSetupStatus; }
    const Stats& stats() const { return mStats; }

private:
    bool runSerial(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                   long long last);
    bool runPipelined(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                      long long last);
    bool fail(Failure failure, const std::string& reason);
    // Draws the frame; false (failure Memory) when the GL could not make
    // what it needed.
    bool drawFrame();
    // Makes the source ready to be read; false after a failure it set.
    bool prepareSource(const Platform::Mp4VideoSettings& video);
    // After a frame was handed over: the callbacks; false when asked to stop.
    bool frameDone(long long frame);

    // Set when the exporter was made for a render context.
    std::unique_ptr<ExportFrameSource> mOwnedSource;
    ExportFrameSource& mContext;
    bool mPipelined = true;
    std::function<void(long long)> mOnFrame;
    std::function<bool()> mShouldStop;
    Platform::Mp4AudioSettings mAudio;
    AudioCallback mOnAudio;
    FrameWriter mFrameWriter;
    std::function<bool(long long)> mAfterFrame;
    std::string mError;
    Failure mFailure = Failure::None;
    int mSetupStatus = 0;
    Stats mStats;
};

} // namespace Core
} // namespace Orvane
