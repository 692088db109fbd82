#pragma once

#include <functional>
#include <memory>
#include <string>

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
    bool run(const std::string& path, const Platform::Mp4VideoSettings& video, long long first, long long last);

    const std::string& error() const { return mError; }
    const Stats& stats() const { return mStats; }

private:
    bool runSerial(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                   long long last);
    bool runPipelined(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                      long long last);
    bool fail(const std::string& reason);

    // Set when the exporter was made for a render context.
    std::unique_ptr<ExportFrameSource> mOwnedSource;
    ExportFrameSource& mContext;
    bool mPipelined = true;
    std::function<void(long long)> mOnFrame;
    std::function<bool()> mShouldStop;
    Platform::Mp4AudioSettings mAudio;
    AudioCallback mOnAudio;
    std::string mError;
    Stats mStats;
};

} // namespace Core
} // namespace Orvane
