#pragma once

#include <functional>
#include <string>

#include "platform/Mp4Writer.h"

namespace Orvane {
namespace Core {

class RenderContext;

// Renders a range of a template's frames into an MP4 file. The pipelined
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

    void setPipelined(bool pipelined) { mPipelined = pipelined; }
    bool pipelined() const { return mPipelined; }
    // Called after each frame is handed to the encoder, with the template
    // frame number.
    void setFrameCallback(std::function<void(long long frame)> callback) { mOnFrame = std::move(callback); }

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

    RenderContext& mContext;
    bool mPipelined = true;
    std::function<void(long long)> mOnFrame;
    std::string mError;
    Stats mStats;
};

} // namespace Core
} // namespace Orvane
