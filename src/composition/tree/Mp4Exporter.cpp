#include "composition/tree/Mp4Exporter.h"

#include <deque>
#include <vector>

#include "composition/tree/RenderContext.h"
#include "foundation/Log.h"
#include "gpu/Driver.h"
#include "gpu/GLAllocationFailure.h"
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

namespace {

// A failed step in words: the file and the system's reason when writing it
// failed ("cannot write out.mp4: No space left on device"), else the step.
std::string writeFailure(const std::string& writeError, const std::string& path, const std::string& step) {
    if (!writeError.empty()) {
        return "cannot write " + path + ": " + writeError;
    }
    return step == "finishing" ? "cannot finish " + path : step + " failed";
}

} // namespace

bool Mp4Exporter::fail(Failure failure, const std::string& reason) {
    mFailure = failure;
    mError = reason;
    JWLogError("Mp4Exporter: %s", reason.c_str());
    return false;
}

bool Mp4Exporter::drawFrame() {
    mContext.drawFrame();
    const std::string missing = GLAllocationFailure::take();
    if (missing.empty()) {
        return true;
    }
    // Not logged here: the caller ends the job with this line.
    mFailure = Failure::Memory;
    mError = GLAllocationFailure::message(missing);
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
    if (static_cast<bool>(mFrameWriter.write) != static_cast<bool>(mFrameWriter.takeReturned)) {
        return fail(Failure::Arguments, "a frame writer needs both write and takeReturned");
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
    if (!mFrameWriter.write && !writer.open(path, video, mAudio)) {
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
        if (!drawFrame()) {
            ok = false;
            break;
        }
        mContext.beginRead();
        Driver::GL()->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Driver::GL()->glReadPixels(0, 0, video.width, video.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        mContext.endRead();
        if (mFrameWriter.write) {
            ok = mFrameWriter.write(pixels.data(), frame - first);
            // The next frame is read into the same memory: the writer is
            // done with this one first (a picture it refused it never reads).
            if (ok) {
                mFrameWriter.takeReturned(true);
            }
        } else {
            ok = writer.appendVideoFrame(pixels.data(), video.width * 4, false, frame - first);
        }
        if (!ok) {
            fail(Failure::Frame, writeFailure(writer.writeError(), path, "encoding frame " + std::to_string(frame)));
            break;
        }
        if (!mFrameWriter.write && mOnAudio && !mOnAudio(writer, frame)) {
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
    if (!mFrameWriter.write && !writer.finish() && ok) {
        return fail(Failure::Output, writeFailure(writer.writeError(), path, "finishing"));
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
    const bool ownFile = !mFrameWriter.write;
    if (ownFile && !encoder.open(path, video, mAudio, afterFrame)) {
        return fail(Failure::Output, "cannot write " + path);
    }
    // Frames are lent to the caller's writer or to the exporter's own
    // encoder alike: each is converted straight from its mapped buffer, with
    // no copy in between.
    FrameWriter writer = mFrameWriter;
    if (ownFile) {
        writer.write = [&encoder](const uint8_t* pixels, long long index) {
            return encoder.submitLent(pixels, false, index);
        };
        writer.takeReturned = [&encoder](bool wait) { return encoder.takeReturned(wait); };
    }
    // Two reads in flight (one frame drawn while the driver copies the one
    // before) and the rest lent to the writer.
    constexpr int kReading = 2;
    constexpr int kLending = Platform::Mp4EncoderThread::kDefaultFrames;
    PixelReadback readback(video.width, video.height, kReading + kLending);
    // Gives the ring what the writer is done with. Waiting, false when
    // nothing came back: the writer holds none of the pictures still lent.
    auto giveBack = [&](bool wait) {
        const std::vector<const uint8_t*> returned = writer.takeReturned(wait);
        for (const uint8_t* pixels : returned) {
            readback.giveBack(pixels);
        }
        return !wait || !returned.empty();
    };
    // Waits for a lent picture to come back; a writer that holds none of
    // them would otherwise be waited for forever.
    auto waitForOne = [&](long long frame) {
        return giveBack(true) ||
               fail(Failure::Frame, "the writer gave back no picture before frame " + std::to_string(frame));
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
        // No more frames wait for the writer than the encoder has pictures
        // for: memory stays flat however far the encoder falls behind.
        while (readback.lent() >= kLending) {
            if (!waitForOne(frame)) {
                return false;
            }
        }
        const uint8_t* pixels = readback.lend();
        if (pixels == nullptr) {
            return fail(Failure::Frame, "reading frame " + std::to_string(frame) + " back failed");
        }
        if (!writer.write(pixels, frame - first)) {
            return fail(Failure::Frame, writeFailure(ownFile ? encoder.writeError() : std::string(), path,
                                                     (ownFile ? "encoding frame " : "writing frame ") +
                                                         std::to_string(frame)));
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
        if (!drawFrame()) {
            ok = false;
            break;
        }
        giveBack(false);
        if (readback.inFlight() >= kReading) {
            ok = handOver();
        }
        while (ok && !readback.hasFreeSlot() && readback.lent() > 0) {
            ok = waitForOne(frame);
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
    // The writer may still read what it was lent: every picture comes back
    // before the ring goes (one it refused and no longer holds stays).
    while (readback.lent() > 0 && giveBack(true)) {
    }
    if (!ownFile) {
        return ok;
    }
    const bool finished = encoder.finish();
    mStats.peakQueued = encoder.peakQueued();
    if (!finished && ok) {
        return fail(Failure::Output, writeFailure(encoder.writeError(), path, "finishing"));
    }
    return ok;
}

} // namespace Core
} // namespace Orvane
