#include "composition/tree/Mp4Exporter.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/PixelReadback.h"
#include "platform/Mp4EncoderThread.h"

namespace Orvane {
namespace Core {

bool ExportFrameSource::prepare(int, int, std::string&) {
    return true;
}

double RenderContextFrameSource::frameRate() {
    return mContext.frameRate();
}

void RenderContextFrameSource::seekFrame(long long frame) {
    mContext.setCurrentCompTime(TimeUnit(frame, mContext.frameRate()));
}

void RenderContextFrameSource::drawFrame() {
    mContext.draw(GLTexture());
}

void RenderContextFrameSource::beginRead() {
    mContext.beginReadContent();
}

void RenderContextFrameSource::endRead() {
    mContext.endReadContent();
}

void RenderContextFrameSource::stepForward() {
    mContext.stepForward();
}

Mp4Exporter::Mp4Exporter(RenderContext& context)
    : mOwnedSource(new RenderContextFrameSource(context)), mContext(*mOwnedSource) {}

Mp4Exporter::Mp4Exporter(ExportFrameSource& source) : mContext(source) {}

Mp4Exporter::~Mp4Exporter() = default;

bool Mp4Exporter::fail(Failure failure, const std::string& reason) {
    mFailure = failure;
    mError = reason;
    JWLogError("Mp4Exporter: %s", reason.c_str());
    return false;
}

bool Mp4Exporter::run(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                      long long last) {
    mError.clear();
    mFailure = Failure::None;
    mSetupStatus = 0;
    mStats = Stats();
    if (first < 0 || last < first) {
        return fail(Failure::Arguments,
                    "invalid frame range " + std::to_string(first) + "-" + std::to_string(last));
    }
    if (!(mContext.frameRate() > 0.0)) {
        return fail(Failure::Arguments, "the source has no frame rate");
    }
    if (!prepareSource(video)) {
        return false;
    }
    return mPipelined ? runPipelined(path, video, first, last) : runSerial(path, video, first, last);
}

bool Mp4Exporter::prepareSource(const Platform::Mp4VideoSettings& video) {
    OpenGLSuite* gl = Driver::GL();
    // Errors left by earlier drawing are not the set-up's.
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    std::string reason;
    if (!mContext.prepare(video.width, video.height, reason)) {
        return fail(Failure::Source, reason.empty() ? "the frame source cannot be read" : reason);
    }
    mSetupStatus = static_cast<int>(gl->glGetError());
    if (mSetupStatus != GL_NO_ERROR) {
        return fail(Failure::Readback,
                    "the read-back set-up failed (GL error " + std::to_string(mSetupStatus) + ")");
    }
    return true;
}

bool Mp4Exporter::frameDone(long long frame) {
    ++mStats.frames;
    if (mOnFrame) {
        mOnFrame(frame);
    }
    if (mAfterFrame && !mAfterFrame(frame)) {
        // Asked for, so not logged as a fault.
        mFailure = Failure::Stopped;
        mError = "stopped";
        return false;
    }
    return true;
}

bool Mp4Exporter::runSerial(const std::string& path, const Platform::Mp4VideoSettings& video, long long first,
                            long long last) {
    Platform::Mp4Writer writer;
    if (!mFrameWriter && !writer.open(path, video, mAudio)) {
        return fail(Failure::Output, "cannot write " + path);
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(video.width) * static_cast<size_t>(video.height) * 4);
    mContext.seekFrame(first);
    bool ok = true;
    for (long long frame = first; frame <= last && ok; ++frame) {
        if (mShouldStop && mShouldStop()) {
            // Asked for, so not logged as a fault.
            mFailure = Failure::Stopped;
            mError = "stopped";
            ok = false;
            break;
        }
        mContext.drawFrame();
        mContext.beginRead();
        Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Driver::GL()->glReadPixels(0, 0, video.width, video.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        mContext.endRead();
        if (mFrameWriter) {
            const uint8_t* read = pixels.data();
            const size_t bytes = pixels.size();
            ok = mFrameWriter(
                [read, bytes](uint8_t* into) {
                    std::copy(read, read + bytes, into);
                    return true;
                },
                frame - first);
        } else {
            ok = writer.appendVideoFrame(pixels.data(), video.width * 4, false, frame - first);
        }
        if (!ok) {
            fail(Failure::Frame, "encoding frame " + std::to_string(frame) + " failed");
            break;
        }
        if (!mFrameWriter && mOnAudio && !mOnAudio(writer, frame)) {
            ok = fail(Failure::Sound, "encoding the sound of frame " + std::to_string(frame) + " failed");
            break;
        }
        if (!frameDone(frame)) {
            ok = false;
            break;
        }
        if (frame < last) {
            mContext.stepForward();
        }
    }
    if (!mFrameWriter && !writer.finish() && ok) {
        return fail(Failure::Output, "cannot finish " + path);
    }
    return ok;
}

bool Mp4Exporter::runPipelined(const std::string& path, const Platform::Mp4VideoSettings& video,
                               long long first, long long last) {
    Platform::Mp4EncoderThread encoder;
    Platform::Mp4EncoderThread::FrameHook afterFrame;
    if (mOnAudio) {
        afterFrame = [this, first](Platform::Mp4Writer& writer, int64_t index) {
            return mOnAudio(writer, first + index);
        };
    }
    if (!mFrameWriter && !encoder.open(path, video, mAudio, afterFrame)) {
        return fail(Failure::Output, "cannot write " + path);
    }
    // Two reads in flight (one frame drawn while the driver copies the one
    // before) and the rest lent to the encoder: each frame is converted
    // straight from its mapped buffer, with no copy in between.
    constexpr int kReading = 2;
    PixelReadback readback(video.width, video.height, kReading + Platform::Mp4EncoderThread::kDefaultFrames);
    auto giveBack = [&](bool wait) {
        for (const uint8_t* pixels : encoder.takeReturned(wait)) {
            readback.giveBack(pixels);
        }
    };
    mSetupStatus = static_cast<int>(Driver::GL()->glGetError());
    if (mSetupStatus != GL_NO_ERROR) {
        if (encoder.isOpen()) {
            encoder.finish();
        }
        return fail(Failure::Readback,
                    "the read-back ring could not be made (GL error " + std::to_string(mSetupStatus) + ")");
    }
    // Template frames whose read-back is in flight, oldest first.
    std::deque<long long> reading;
    bool ok = true;
    auto handOver = [&]() {
        const long long frame = reading.front();
        reading.pop_front();
        if (mFrameWriter) {
            if (!mFrameWriter([&readback](uint8_t* into) { return readback.collect(into); }, frame - first)) {
                return fail(Failure::Frame, "writing frame " + std::to_string(frame) + " failed");
            }
            return frameDone(frame);
        }
        // No more frames wait for the encoder than it has pictures for:
        // memory stays flat however far the encoder falls behind.
        while (readback.lent() >= Platform::Mp4EncoderThread::kDefaultFrames) {
            giveBack(true);
        }
        const uint8_t* pixels = readback.lend();
        if (pixels == nullptr) {
            return fail(Failure::Frame, "reading frame " + std::to_string(frame) + " back failed");
        }
        if (!encoder.submitLent(pixels, false, frame - first)) {
            return fail(Failure::Frame, "encoding frame " + std::to_string(frame) + " failed");
        }
        return frameDone(frame);
    };

    mContext.seekFrame(first);
    for (long long frame = first; frame <= last && ok; ++frame) {
        if (mShouldStop && mShouldStop()) {
            // Asked for, so not logged as a fault.
            mFailure = Failure::Stopped;
            mError = "stopped";
            ok = false;
            break;
        }
        mContext.drawFrame();
        giveBack(false);
        if (readback.inFlight() >= kReading) {
            ok = handOver();
        }
        while (ok && !readback.hasFreeSlot() && readback.lent() > 0) {
            giveBack(true);
        }
        if (!ok) {
            // Nothing more is read or stepped to once a frame has failed.
            break;
        }
        mContext.beginRead();
        const bool started = readback.start();
        mContext.endRead();
        if (!started) {
            ok = fail(Failure::Frame, "reading frame " + std::to_string(frame) + " back failed");
            break;
        }
        reading.push_back(frame);
        if (frame < last) {
            mContext.stepForward();
        }
    }
    while (ok && !reading.empty()) {
        ok = handOver();
    }
    if (mFrameWriter) {
        return ok;
    }
    const bool finished = encoder.finish();
    // Every lent frame is back once the encoder has finished.
    giveBack(false);
    mStats.peakQueued = encoder.peakQueued();
    if (!finished && ok) {
        return fail(Failure::Output, "cannot finish " + path);
    }
    return ok;
}

} // namespace Core
} // namespace Orvane
